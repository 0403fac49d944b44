// Real photos cut short and with bytes changed: every one converts or gives its failure,
// in a child process, with no crash, no hang, and (outside AddressSanitizer) within an
// address space that the picture's header justifies.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convertcheck.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kTargetW = 64, kTargetH = 48;

// What a conversion may honestly need for a header of w × h: the decoded samples, a
// progressive coefficient buffer, the source buffer (4 bytes a pixel each), the target
// twice over, and room for the libraries and threads.
uint64_t Budget(uint64_t w, uint64_t h) { return 96ull * 1024 * 1024 + 16 * w * h + 8ull * kTargetW * kTargetH; }

struct Tally {
    std::map<std::string, int> outcomes;
    int cases = 0;
};

// Writes bytes as a source, converts it in a child, and checks how that ended.
void Check(const TempDir& dir, const std::vector<uint8_t>& bytes, const std::string& label, Tally& tally) {
    const std::string source = dir.Path("damaged.jpg"), dest = dir.Path("out.jpg");
    WriteBytes(source, bytes);
    fs::remove(dest);

    // The header as the parent reads it sets the memory budget.
    uint64_t w = 0, h = 0;
    try {
        TJPEGImage header;
        header.LoadJpegFile(source);
        w = static_cast<uint64_t>(header.Width());
        h = static_cast<uint64_t>(header.Height());
    } catch (const JpegFailure&) {}
    ChildLimits limits;
    if (!UnderAddressSanitizer()) limits.extraAddressSpace = Budget(w, h);
    const ChildEnd end = RunInChild([&] { return ConvertAndCheck(source, dest, kTargetW, kTargetH, 80); }, limits);
    ++tally.cases;
    tally.outcomes[end.exited ? OutcomeName(end.code) : "killed"]++;
    EXPECT_TRUE(end.exited && (end.code == kWritten || end.code == kLoadFailed || end.code == kDecodeFailed))
        << label << " (header " << w << "x" << h << "): " << end.Describe(OutcomeName);
}

struct Photo {
    const char* name;
    int width, height;
    const char* options;
    bool gray;
};

const Photo kPhotos[] = {
    {"baseline 4:2:0", 120, 90, "-quality 85", false},
    {"progressive", 96, 72, "-quality 80 -progressive", false},
    {"grayscale", 80, 64, "-quality 75 -grayscale", true},
    {"restart markers, 1x1", 72, 56, "-quality 90 -restart 1 -sample 1x1", false},
};

// Where the entropy-coded data of the first scan begins (after FF DA and its header).
std::size_t FirstScanData(const std::vector<uint8_t>& jpeg) {
    for (std::size_t i = 0; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            return i + 2 + (static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    return jpeg.size();
}

}  // namespace

TEST(DamagedPhoto, CutAtManyOffsets) {
    TempDir dir;
    Tally tally;
    for (const Photo& photo : kPhotos) {
        const std::vector<uint8_t> jpeg =
            MakePhoto(dir.Path("photo.jpg"), photo.width, photo.height, 3, 8, photo.options, photo.gray);
        const std::size_t scan = FirstScanData(jpeg);
        std::vector<std::size_t> cuts;
        for (std::size_t n = 0; n < scan + 4 && n < jpeg.size(); n += 9)  // through the headers
            cuts.push_back(n);
        for (std::size_t n = scan; n < jpeg.size(); n += std::max<std::size_t>(1, (jpeg.size() - scan) / 24))
            cuts.push_back(n);  // through the scan data
        cuts.push_back(jpeg.size() - 1);
        for (std::size_t n : cuts)
            Check(dir, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(n)),
                  std::string(photo.name) + " cut at " + std::to_string(n) + " of " + std::to_string(jpeg.size()),
                  tally);
    }
    // Cuts in the headers fail to load and cuts in the scan data convert: both kinds were met.
    EXPECT_GT(tally.outcomes["written"], 20);
    EXPECT_GT(tally.outcomes["load failed"], 20);
}

TEST(DamagedPhoto, BytesChangedAtManyPlaces) {
    TempDir dir;
    Tally tally;
    uint32_t state = 12345;
    for (const Photo& photo : kPhotos) {
        const std::vector<uint8_t> jpeg =
            MakePhoto(dir.Path("photo.jpg"), photo.width, photo.height, 5, 8, photo.options, photo.gray);
        const std::size_t scan = FirstScanData(jpeg);
        std::vector<std::size_t> places;
        for (std::size_t i = 2; i < scan; i += 5)  // every table, frame and scan header field, roughly
            places.push_back(i);
        for (std::size_t i = scan; i + 2 < jpeg.size(); i += std::max<std::size_t>(1, (jpeg.size() - scan) / 30))
            places.push_back(i);
        for (std::size_t i : places) {
            state = state * 1103515245u + 12345u;
            std::vector<uint8_t> damaged = jpeg;
            // Flip one byte to a pseudo-random other value, and at times its neighbour too.
            damaged[i] = static_cast<uint8_t>(damaged[i] ^ (1u + (state >> 16) % 255u));
            if ((state >> 8) & 1) damaged[i + 1] = static_cast<uint8_t>(0xFF - damaged[i + 1]);
            Check(dir, damaged, std::string(photo.name) + " changed at " + std::to_string(i), tally);
        }
    }
    EXPECT_GT(tally.outcomes["written"], 20);
    EXPECT_GT(tally.outcomes["load failed"] + tally.outcomes["decode failed"], 10);
}
