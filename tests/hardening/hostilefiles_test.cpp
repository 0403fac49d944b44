// Files made to hurt: a header that claims far more than the file's bytes can describe, in a
// progressive file (whose coefficients are kept whole), in a picture the preview keeps whole,
// and in a photo turned upright; and a flood of scans. Each is refused as damaged within 64 MiB
// of data, in kavrino-batch and in the preview, while a genuine large progressive photo still
// converts.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "jpeg/convertmessages.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "sources/jpegpicture.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1024 * 1024;

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ClaimText(int width, int height, std::size_t bytes) {
    return std::string(kClaimTooLargePrefix) + std::to_string(width) + " x " + std::to_string(height) +
           kClaimTooLargeMiddle + std::to_string(bytes) + kClaimTooLargeSuffix;
}

const std::string kTooManyScans = std::string(kTooManyScansPrefix) + "500)";

// kavrino-batch over one file within 64 MiB more data than it starts with: its exit status,
// standard output and standard error.
struct BatchEnd {
    ChildEnd end;
    std::string out, err;
};

BatchEnd RunBatchOn(const TempDir& dir, const std::string& source, const std::vector<std::string>& options) {
    const std::string out = dir.Path("out");
    fs::remove_all(out);
    fs::create_directory(out);
    std::vector<std::string> argv = {KAVRINO_BATCH_EXE, "--out", out, "--size", "64x48"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(source);
    BatchEnd r{RunProgram(argv, {.extraData = 64 * kMiB}, dir.Path("stdout.txt"), dir.Path("stderr.txt")), {}, {}};
    r.out = Text(ReadBytes(dir.Path("stdout.txt")));
    r.err = Text(ReadBytes(dir.Path("stderr.txt")));
    return r;
}

// The preview's decode at 1/8 in a child within 64 MiB more data: 0 when it fails with
// `expected`, 1 with another failure, 2 when it shows a picture.
ChildEnd PreviewFailsWith(const std::string& source, const std::string& expected) {
    return RunInChild(
        [&] {
            const std::atomic<bool> stop{false};
            try {
                (void)DecodeFileForPreview(source, 8, stop);
            } catch (const JpegFailure& e) {
                return std::string(e.what()) == expected ? 0 : 1;
            }
            return 2;
        },
        {.extraData = 64 * kMiB});
}

}  // namespace

// A small real picture whose header claims a huge one: the bytes cannot describe it, and what
// the decode would keep, or a picture above 2^26 pixels to decode at all, is refused before any
// of it is taken, naming the claim and the file's size.
TEST(HostileFiles, ClaimsBeyondTheBytesAreRefused) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "data-size limits do not work under AddressSanitizer";
    TempDir dir;
    const std::vector<uint8_t> progressive444 =
        MakePhoto(dir.Path("p444.jpg"), 16, 16, 1, 0, "-quality 90 -progressive -sample 1x1");
    const std::vector<uint8_t> progressive420 =
        MakePhoto(dir.Path("p420.jpg"), 16, 16, 2, 0, "-quality 90 -progressive");
    const std::vector<uint8_t> baseline = MakePhoto(dir.Path("b.jpg"), 16, 16, 3, 0, "-quality 90");
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int width, height;
        std::vector<std::string> options;
        // 0: refused; 2: shown (the preview does not turn photos, and 1/8 of 8000 x 8000 is small,
        // as are its 2^26 pixels or fewer to decode).
        int preview;
    } cases[] = {
        {"progressive 4:4:4, 12000 x 12000", WithFrameSize(progressive444, 12000, 12000), 12000, 12000, {}, 0},
        {"progressive 4:2:0, 16000 x 16000", WithFrameSize(progressive420, 16000, 16000), 16000, 16000, {}, 0},
        {"progressive, 65500 x 65500", WithFrameSize(progressive420, 65500, 65500), 65500, 65500, {}, 0},
        {"baseline, 65500 x 65500", WithFrameSize(baseline, 65500, 65500), 65500, 65500, {}, 0},
        {"baseline, 12000 x 12000", WithFrameSize(baseline, 12000, 12000), 12000, 12000, {}, 0},
        {"baseline turned upright, 8000 x 8000",
         WithExifOrientation(WithFrameSize(baseline, 8000, 8000), 6),
         8000,
         8000,
         {"--auto-orient"},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.Path("claims.jpg");
        WriteBytes(source, c.bytes);
        const std::string refusal = ClaimText(c.width, c.height, c.bytes.size());

        const BatchEnd batch = RunBatchOn(dir, source, c.options);
        ASSERT_TRUE(batch.end.exited) << batch.end.Describe();
        EXPECT_EQ(batch.end.code, 1);
        EXPECT_EQ(batch.out, "");
        EXPECT_EQ(batch.err.rfind(source + ": cannot read: ", 0), 0u) << batch.err;
        // kavrino-batch's words for the same refusal (English under the tests' C locale).
        EXPECT_NE(batch.err.find("its header claims a picture of " + std::to_string(c.width) + " x " +
                                 std::to_string(c.height) + " pixels, but the file has only " +
                                 std::to_string(c.bytes.size()) + " bytes"),
                  std::string::npos)
            << batch.err;
        EXPECT_TRUE(Listing(dir.Path("out")).empty());

        const ChildEnd preview = PreviewFailsWith(source, refusal);
        ASSERT_TRUE(preview.exited) << preview.Describe();
        EXPECT_EQ(preview.code, c.preview);
    }
}

// A genuine progressive photo whose coefficients take more than 64 MiB (4000 x 3000, 4:4:4)
// holds far more bytes than the rule asks, and converts.
TEST(HostileFiles, AGenuineLargeProgressivePhotoConverts) {
    TempDir dir;
    const std::string source = dir.Path("large.jpg");
    const std::vector<uint8_t> bytes = MakePhoto(source, 4000, 3000, 7, 40, "-quality 85 -progressive -sample 1x1");
    const uint64_t blocks = 4000u / 8 * 3000u / 8 * 3;
    ASSERT_GT(blocks * 128, 64 * kMiB);
    EXPECT_GT(bytes.size(), blocks / 8 * 10) << "a real photo spends ten times what the rule asks, and more";
    const std::string out = dir.Path("out");
    fs::create_directory(out);
    const ChildEnd end = RunProgram({KAVRINO_BATCH_EXE, "--out", out, "--size", "600x400", source}, {},
                                    dir.Path("stdout.txt"), dir.Path("stderr.txt"));
    ASSERT_TRUE(end.exited) << end.Describe();
    EXPECT_EQ(end.code, 0) << Text(ReadBytes(dir.Path("stderr.txt")));
    EXPECT_EQ(Text(ReadBytes(dir.Path("stdout.txt"))), out + "/1.jpg\n");
    TJPEGImage written;
    written.LoadJpegFile(out + "/1.jpg");
    EXPECT_EQ(written.Width(), 600);
}

// Scans that say nothing still cost a pass over the whole picture each: past 500 the photo
// fails, in the batch (also without --strict) and in the preview; 400 are still read.
TEST(HostileFiles, AFloodOfScansIsStopped) {
    TempDir dir;
    const std::vector<uint8_t> flat =
        MakePhoto(dir.Path("flat.jpg"), 1024, 1024, 0, 0, "-quality 75 -progressive", true);
    const std::string flood = dir.Path("flood.jpg"), many = dir.Path("many.jpg");
    WriteBytes(flood, WithRepeatedLastScan(flat, 2000));
    WriteBytes(many, WithRepeatedLastScan(flat, 400));

    const BatchEnd stopped = RunBatchOn(dir, flood, {});
    ASSERT_TRUE(stopped.end.exited) << stopped.end.Describe();
    EXPECT_EQ(stopped.end.code, 1);
    EXPECT_EQ(stopped.out, "");
    EXPECT_EQ(stopped.err.rfind(flood + ": cannot read: ", 0), 0u) << stopped.err;
    EXPECT_NE(stopped.err.find("it has too many scans (at most 500 are read)"), std::string::npos) << stopped.err;

    const ChildEnd preview = PreviewFailsWith(flood, kTooManyScans);
    ASSERT_TRUE(preview.exited) << preview.Describe();
    EXPECT_EQ(preview.code, 0);

    const BatchEnd read = RunBatchOn(dir, many, {});
    ASSERT_TRUE(read.end.exited) << read.end.Describe();
    EXPECT_EQ(read.end.code, 0) << read.err;
    EXPECT_EQ(read.out, dir.Path("out") + "/1.jpg\n");
}
