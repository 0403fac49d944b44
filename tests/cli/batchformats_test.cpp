// kavrino-batch over a folder of mixed formats, as a user runs it: every file is read by its
// content, written as a JPEG named after its stem, at the size --fit gives its own proportions,
// and each output is byte for byte what the format's own Debian tool decodes, resampled by the
// reference model and encoded by cjpeg. A JPEG's output is what it always was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/support/conversionoracle.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// Runs a command line of Debian tools that make or decode fixtures; a failure ends the test.
void Tool(const TempDir& dir, const std::string& command) {
    const RunResult r = RunShell(dir, command);
    ASSERT_EQ(r.exit, 0) << command << "\n" << r.err;
}

class BatchFormats : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(in_);
        fs::create_directories(out_);
        // One picture, 60 x 40, as each format holds it: the PNG from a PPM, the others from it.
        WritePnm(dir_.Path("p.ppm"), TestPicture(60, 40, 7));
        Tool(dir_, "pnmtopng " + Q(dir_.Path("p.ppm")) + " > " + Q(in_ + "/shot.png"));
        Tool(dir_, "cwebp -quiet -q 80 " + Q(in_ + "/shot.png") + " -o " + Q(in_ + "/pic.webp"));
        Tool(dir_, "heif-enc -q 60 " + Q(in_ + "/shot.png") + " -o " + Q(in_ + "/IMG_0001.HEIC"));
        Tool(dir_, "heif-enc -A -q 60 " + Q(in_ + "/shot.png") + " -o " + Q(in_ + "/photo.avif"));
        Cjpeg(in_ + "/a.jpg", TestPicture(60, 40, 7), "-quality 90");
    }

    static std::string Q(const std::string& s) { return ShellQuote(s); }

    // The pixels the format's own tool decodes from source, as a PAM file in the scratch folder.
    std::string Decoded(const std::string& source) {
        const std::string pam = dir_.Path(fs::path(source).filename().string() + ".pam");
        const std::string ext = fs::path(source).extension().string();
        if (ext == ".png") {
            Tool(dir_, "pngtopam -alphapam " + Q(source) + " > " + Q(pam));
        } else if (ext == ".webp") {
            Tool(dir_, "dwebp -quiet -pam " + Q(source) + " -o " + Q(pam));
        } else {
            const std::string png = pam + ".png";
            Tool(dir_, "heif-convert " + Q(source) + " " + Q(png) + " > /dev/null");
            Tool(dir_, "pngtopam -alphapam " + Q(png) + " > " + Q(pam));
        }
        return pam;
    }

    TempDir dir_;
    const std::string in_ = dir_.Path("in"), out_ = dir_.Path("out");
};

TEST_F(BatchFormats, MixedFolderWritesExactJpegs) {
    const std::vector<std::string> stems = {"IMG_0001", "shot", "pic", "photo", "a"};
    const std::vector<std::string> names = {"IMG_0001.HEIC", "shot.png", "pic.webp", "photo.avif", "a.jpg"};
    std::string files, expectedOut;
    for (std::size_t k = 0; k < names.size(); ++k) {
        files += " " + Q(in_ + "/" + names[k]);
        expectedOut += out_ + "/" + stems[k] + ".jpg\n";
    }
    const RunResult r = RunBatch(dir_, "--fit 30x30 --quality 85 --name '{stem}' --out " + Q(out_) + files);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, expectedOut);
    EXPECT_EQ(r.err, "");
    // 60 x 40 fitted into 30 x 30 keeps its proportions: 30 x 20.
    for (std::size_t k = 0; k + 1 < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(ReadBytes(out_ + "/" + stems[k] + ".jpg"),
                  ExpectedConversionOfPixels(dir_, Decoded(in_ + "/" + names[k]), 30, 20, 85));
    }
    EXPECT_EQ(ReadBytes(out_ + "/a.jpg"), ExpectedConversion(dir_, in_ + "/a.jpg", "", 30, 20, 85, ""));
}

// The name says nothing: a PNG under a JPEG's name is converted as a PNG, a JPEG under a PNG's name
// as a JPEG, through the command line and --files-from alike.
TEST_F(BatchFormats, ContentDecidesNotTheName) {
    fs::copy_file(in_ + "/shot.png", in_ + "/looks.jpg");
    fs::copy_file(in_ + "/a.jpg", in_ + "/looks.png");
    WriteText(dir_.Path("list"), in_ + "/looks.png\n");
    const RunResult r = RunBatch(
        dir_, "--size 20x10 --out " + Q(out_) + " " + Q(in_ + "/looks.jpg") + " --files-from " + Q(dir_.Path("list")));
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, out_ + "/1.jpg\n" + out_ + "/2.jpg\n");
    EXPECT_EQ(ReadBytes(out_ + "/1.jpg"), ExpectedConversionOfPixels(dir_, Decoded(in_ + "/shot.png"), 20, 10, 70));
    EXPECT_EQ(ReadBytes(out_ + "/2.jpg"), ExpectedConversion(dir_, in_ + "/a.jpg", "", 20, 10, 70, ""));
}

// A file the format's library refuses names the library and the format, in each language, and the
// run goes on to the next file.
TEST_F(BatchFormats, RefusedFileNamesItsLibrary) {
    const std::vector<uint8_t> png = ReadBytes(in_ + "/shot.png");
    std::vector<uint8_t> broken(png.begin(), png.begin() + 33);  // signature and IHDR
    broken[20] ^= 0xFF;                                          // IHDR's width, against its CRC
    WriteBytes(in_ + "/broken.png", broken);
    const std::string args = "--size 20x10 --out " + Q(out_) + " " + Q(in_ + "/broken.png") + " " + Q(in_ + "/a.jpg");
    const RunResult r = RunBatch(dir_, args);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, out_ + "/2.jpg\n");
    const std::string head = in_ + "/broken.png: cannot read: ";
    ASSERT_EQ(r.err.compare(0, head.size(), head), 0) << r.err;
    EXPECT_NE(r.err.find(" (libpng, reading a PNG image)\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out_ + "/1.jpg"));

    const RunResult ja = RunShell(dir_, "LC_ALL=ja_JP.UTF-8 " + ShellQuote(KAVRINO_BATCH_EXE) + " " + args);
    EXPECT_EQ(ja.exit, 1);
    EXPECT_NE(ja.err.find("(libpng による PNG 画像の読み込み)"), std::string::npos) << ja.err;
}

// Of an animation only the first picture is converted, and one note on standard error says so.
TEST_F(BatchFormats, AnimationGivesItsFirstPictureAndOneNote) {
    WritePnm(dir_.Path("q.ppm"), TestPicture(60, 40, 8));
    Tool(dir_, "pnmtopng " + Q(dir_.Path("q.ppm")) + " > " + Q(dir_.Path("q.png")));
    Tool(dir_, "img2webp -lossless " + Q(in_ + "/shot.png") + " " + Q(dir_.Path("q.png")) + " -o " +
                   Q(in_ + "/moving.webp") + " 2>/dev/null");
    const RunResult r = RunBatch(dir_, "--size 20x10 --out " + Q(out_) + " " + Q(in_ + "/moving.webp"));
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, out_ + "/1.jpg\n");
    EXPECT_EQ(r.err, in_ +
                         "/moving.webp: only its first picture is converted (the file holds several: an animation "
                         "or an image sequence)\n");
    // The first frame was lossless: its pixels are the PNG's.
    EXPECT_EQ(ReadBytes(out_ + "/1.jpg"), ExpectedConversionOfPixels(dir_, Decoded(in_ + "/shot.png"), 20, 10, 70));
}

}  // namespace
