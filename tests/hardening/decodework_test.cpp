// Work and memory follow a file's bytes, never its header's claims: a small file whose header
// claims a huge picture, and a small progressive file of hundreds of scans that each pass over
// the whole picture, are refused within a fraction of the processor time they once took; a
// photo followed by gigabytes of hole is read as a stream up to its end-of-image marker, and
// converts in the memory its JPEG needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "convert/convertfile.h"
#include "convertcheck.h"
#include "jpeg/claimedsize.h"
#include "jpeg/convertmessages.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1024 * 1024;

// What the refused files cost before they were refused for their bytes, in processor seconds
// here: decoding all 65500 rows took 21 s, reading 500 scans 7.7 s. The bound is a tenth of the
// cheaper one and still twice what the refusals take (0.35 s for the scans, 0.005 s for the
// claim); a child that runs on is stopped at 30 s.
constexpr double kRefusalSeconds = 0.75;

// The child's exit codes.
enum Refusal : int { kRefusedAsExpected = 0, kOtherFailure = 1, kConverted = 2, kWrongText = 3 };

const char* RefusalName(int code) {
    switch (code) {
        case kRefusedAsExpected:
            return "refused as expected";
        case kOtherFailure:
            return "another failure";
        case kConverted:
            return "converted";
        case kWrongText:
            return "refused with another text";
        default:
            return "?";
    }
}

// Converts source to 1920 x 1080 in this process: kRefusedAsExpected when the decode fails with
// `text` and writes nothing.
int RefusedWith(const std::string& source, const std::string& dest, const std::string& text) {
    try {
        const ConvertResult r = ConvertJpegFile(source, dest, 1920, 1080, 85);
        return r.status == ConvertStatus::Written ? kConverted : kOtherFailure;
    } catch (const JpegFailure& e) {
        if (fs::exists(dest)) return kOtherFailure;
        return e.what() == text ? kRefusedAsExpected : kWrongText;
    } catch (...) {
        return kOtherFailure;
    }
}

// A file of `bytes` bytes: `jpeg`, then a hole; false when the file system gave the hole disk.
bool WriteWithHole(const std::string& path, const std::vector<uint8_t>& jpeg, uint64_t bytes) {
    WriteBytes(path, jpeg);
    struct stat info;
    if (::truncate(path.c_str(), static_cast<off_t>(bytes)) != 0 || ::stat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot make " + path + " " + std::to_string(bytes) + " bytes long");
    return static_cast<uint64_t>(info.st_blocks) * 512u < 1 * kMiB;
}

}  // namespace

// Each file is converted in a child whose processor time is measured: a baseline header that
// claims 65500 x 65500 over a 16 x 16 picture is refused before any row is decoded, and a
// progressive 4096 x 8192 flat grey picture whose DC scan is empty and whose refinement scan is
// repeated 499 times (28 KB of end-of-band runs, a pass over 524288 blocks each) is stopped at
// the scans its bytes allow, far below the 500 that any file may have.
TEST(DecodeWork, FilesThatClaimMoreWorkThanTheirBytesAreRefusedQuickly) {
    TempDir dir;
    const std::vector<uint8_t> claim =
        WithFrameSize(MakePhoto(dir.Path("small.jpg"), 16, 16, 1, 0, "-quality 90"), 65500, 65500);
    const std::vector<uint8_t> flood = RefinementScanFlood(dir, 4096, 8192, 501);
    ASSERT_LT(claim.size(), 1024u);
    ASSERT_LT(flood.size(), 32 * 1024u);
    const uint64_t floodBlocks = uint64_t{4096} / 8 * 8192 / 8;
    const uint64_t floodScans = claimedsize::kScanBlocksPerByte * flood.size() / floodBlocks;
    ASSERT_LT(floodScans, 50u) << "the bytes allow far fewer scans than the flood has";

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string refusal;
    } cases[] = {
        {"baseline claiming 65500 x 65500", claim,
         std::string(kClaimTooLargePrefix) + "65500 x 65500" + kClaimTooLargeMiddle + std::to_string(claim.size()) +
             kClaimTooLargeSuffix},
        {"progressive, 499 refinement scans", flood,
         std::string(kTooManyScansPrefix) + std::to_string(floodScans) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.Path("hostile.jpg"), dest = dir.Path("out.jpg");
        WriteBytes(source, c.bytes);
        const ChildEnd end = RunInChild([&] { return RefusedWith(source, dest, c.refusal); }, {.processorSeconds = 30});
        ASSERT_TRUE(end.exited) << end.Describe(RefusalName);
        EXPECT_EQ(end.code, kRefusedAsExpected) << end.Describe(RefusalName);
        EXPECT_LT(end.processorSeconds, kRefusalSeconds);
    }
}

// A photo followed by a hole to 3 GB (as a file being copied in, or one made to hurt) is read
// up to its end-of-image marker and never whole: it converts under a 512 MiB data limit, in
// this process and in kavrino-batch with two such photos at once, where reading them whole took
// 3 GB each; and its memory estimate is the photo's, with the read buffer for its bytes.
TEST(DecodeWork, AFileWithAHoleCostsWhatItsJpegCosts) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "data-size limits do not work under AddressSanitizer";
    TempDir dir;
    const std::vector<uint8_t> photo = MakePhoto(dir.Path("photo.jpg"), 640, 480, 3, 20, "-quality 90");
    const std::string a = dir.Path("a.jpg"), b = dir.Path("b.jpg");
    if (!WriteWithHole(a, photo, 3ull << 30) || !WriteWithHole(b, photo, 3ull << 30))
        GTEST_SKIP() << "the file system here keeps no holes";

    TJPEGImage whole, holed;
    whole.LoadJpegFile(dir.Path("photo.jpg"));
    holed.LoadJpegFile(a);
    EXPECT_EQ(holed.SourceBytes(), 3ull << 30);
    EXPECT_LE(ConversionMemoryEstimate(holed, 320, 240),
              ConversionMemoryEstimate(whole, 320, 240) + TJPEGImage::kReadBuffer);

    const std::string dest = dir.Path("out.jpg");
    const ChildEnd converted =
        RunInChild([&] { return ConvertAndCheck(a, dest, 320, 240, 80); }, {.extraData = 512 * kMiB});
    ASSERT_TRUE(converted.exited) << converted.Describe(OutcomeName);
    EXPECT_EQ(converted.code, kWritten) << converted.Describe(OutcomeName);
    // The same bytes as from the photo alone.
    ASSERT_EQ(ConvertAndCheck(dir.Path("photo.jpg"), dir.Path("expected.jpg"), 320, 240, 80), kWritten);
    EXPECT_EQ(ReadBytes(dest), ReadBytes(dir.Path("expected.jpg")));

    const std::string out = dir.Path("out");
    fs::create_directory(out);
    const ChildEnd batch = RunProgram({KAVRINO_BATCH_EXE, "--out", out, "--size", "320x240", "--jobs", "2", a, b},
                                      {.extraData = 512 * kMiB}, dir.Path("stdout.txt"), dir.Path("stderr.txt"));
    ASSERT_TRUE(batch.exited) << batch.Describe();
    EXPECT_EQ(batch.code, 0) << ReadText(dir.Path("stderr.txt"));
    EXPECT_EQ(ReadText(dir.Path("stdout.txt")), out + "/1.jpg\n" + out + "/2.jpg\n");
}
