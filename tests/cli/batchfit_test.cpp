// kavrino-batch --fit end to end: each photo at the largest size inside the box in its own
// proportions, upright with --auto-orient, kept at its own size with --no-enlarge when it fits;
// every output byte for byte what cjpeg writes from the resampled djpeg pixels at that size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "jpeg/jpegimage.h"
#include "tests/support/conversionoracle.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

struct FitPhoto {
    const char* name;
    int width, height;  // as stored
    const char* cjpeg;
    int orientation;  // of the EXIF tag written into it; 1: none
    int outWidth, outHeight;
};

// Writes each photo into dir/in, runs kavrino-batch with `options` over them in order into dir/out
// and compares every output with the oracle at the size the table gives.
void ExpectFitted(const std::string& options, const std::vector<FitPhoto>& photos, int quality, bool upright) {
    TempDir scratch;
    const std::string in = scratch.Path("in"), out = scratch.Path("out");
    fs::create_directories(in);
    fs::create_directories(out);
    std::string files, written;
    for (std::size_t k = 0; k < photos.size(); ++k) {
        const FitPhoto& p = photos[k];
        const std::string path = in + "/" + p.name;
        std::vector<uint8_t> bytes =
            ReadBytes(Cjpeg(scratch, "stored.jpg", TestPicture(p.width, p.height, static_cast<int>(k) + 5), p.cjpeg));
        if (p.orientation != 1) bytes = WithExifOrientation(bytes, static_cast<uint16_t>(p.orientation));
        WriteBytes(path, bytes);
        files += " " + ShellQuote(path);
        written += out + "/" + std::to_string(k + 1) + ".jpg\n";
    }
    const RunResult r =
        RunBatch(scratch, "--out " + ShellQuote(out) + " " + options + " --quality " + std::to_string(quality) + files);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, written);
    for (std::size_t k = 0; k < photos.size(); ++k) {
        const FitPhoto& p = photos[k];
        SCOPED_TRACE(p.name);
        const std::string output = out + "/" + std::to_string(k + 1) + ".jpg";
        TJPEGImage image;
        image.LoadJpegFile(output);
        EXPECT_EQ(image.Width(), p.outWidth);
        EXPECT_EQ(image.Height(), p.outHeight);
        const bool progressive = std::string(p.cjpeg).find("progressive") != std::string::npos;
        EXPECT_EQ(ReadBytes(output),
                  ExpectedConversion(scratch, in + "/" + p.name, "", p.outWidth, p.outHeight, quality,
                                     progressive ? " -progressive" : "", upright ? p.orientation : 1));
    }
}

}  // namespace

// Landscape and portrait, baseline and progressive, reduced and enlarged, into a square box and
// into a wide one; 160x90 into 60x60 rounds 33.75 up to 34.
TEST(KavrinoBatchFit, LandscapeAndPortraitAtTheirComputedSizes) {
    ExpectFitted("--fit 60x60",
                 {
                     {"landscape.jpg", 160, 90, "-quality 90", 1, 60, 34},
                     {"portrait.jpg", 90, 160, "-quality 90 -progressive", 1, 34, 60},
                     {"landscape-progressive.jpg", 150, 100, "-quality 85 -progressive", 1, 60, 40},
                     {"portrait-baseline.jpg", 45, 100, "-quality 85", 1, 27, 60},
                     {"small, enlarged.jpg", 30, 20, "-quality 90", 1, 60, 40},
                     {"square.jpg", 50, 50, "-quality 90", 1, 60, 60},
                 },
                 80, false);
    ExpectFitted("--fit=120x40",
                 {
                     {"landscape.jpg", 160, 90, "-quality 90", 1, 71, 40},
                     {"portrait.jpg", 90, 160, "-quality 90 -progressive", 1, 23, 40},
                     {"wide.jpg", 300, 50, "-quality 90", 1, 120, 20},
                 },
                 70, false);
}

// An orientation-6 photo stored 160x90 is 90x160 upright: with --auto-orient it fits as a portrait,
// without it as stored.
TEST(KavrinoBatchFit, AutoOrientFitsTheUprightSides) {
    const std::vector<FitPhoto> photos = {
        {"turned.jpg", 160, 90, "-quality 90", 6, 34, 60},
        {"turned-progressive.jpg", 160, 90, "-quality 90 -progressive", 6, 34, 60},
        {"upside-down.jpg", 160, 90, "-quality 90", 3, 60, 34},
    };
    ExpectFitted("--fit 60x60 --auto-orient", photos, 75, true);
    std::vector<FitPhoto> asStored = photos;
    for (FitPhoto& p : asStored) {
        p.outWidth = 60;
        p.outHeight = 34;
    }
    ExpectFitted("--fit 60x60", asStored, 75, false);
}

// --no-enlarge: a photo that fits the box keeps its own size, re-encoded at the quality asked for;
// one that does not is reduced as without the option.
TEST(KavrinoBatchFit, NoEnlargeKeepsAPhotoThatFits) {
    ExpectFitted("--no-enlarge --fit 60x60",
                 {
                     {"small.jpg", 30, 20, "-quality 95", 1, 30, 20},
                     {"exactly.jpg", 60, 40, "-quality 95 -progressive", 1, 60, 40},
                     {"large.jpg", 160, 90, "-quality 95", 1, 60, 34},
                     {"tall.jpg", 20, 100, "-quality 95", 1, 12, 60},
                 },
                 60, false);
    // Upright, a 70x50 photo turned by orientation 6 is 50x70: too tall for 60x60.
    ExpectFitted("--fit 60x60 --no-enlarge --auto-orient", {{"turned.jpg", 70, 50, "-quality 90", 6, 43, 60}}, 60,
                 true);
}
