// Sizes at the limits: headers of 65500 × 65500 and 1 × 65500, targets of 1 × 1 and
// 10000 × 10000. Memory that cannot be had ends the conversion with a failure the caller
// gets, never a crash, and nothing is written; a huge header over little data needs little.
#include <gtest/gtest.h>

#include <filesystem>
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

constexpr uint64_t kMiB = 1024 * 1024;

class SizeLimits : public ::testing::Test {
protected:
    void SetUp() override {
        small_ = MakePhoto(dir_.Path("small.jpg"), 16, 16, 1, 0, "-quality 90");
        smallProgressive_ = MakePhoto(dir_.Path("smallp.jpg"), 16, 16, 1, 0, "-quality 90 -progressive");
        WriteBytes(huge_, WithFrameSize(small_, 65500, 65500));
        WriteBytes(hugeProgressive_, WithFrameSize(smallProgressive_, 65500, 65500));
        WriteBytes(tall_, WithFrameSize(small_, 1, 65500));
        const std::vector<uint8_t> progressive444 =
            MakePhoto(dir_.Path("p444.jpg"), 16, 16, 1, 0, "-quality 90 -progressive -sample 1x1");
        WriteBytes(paddedProgressive_, WithComments(WithFrameSize(progressive444, 12000, 12000), 900 * 1024));
    }

    TempDir dir_;
    std::vector<uint8_t> small_, smallProgressive_;
    const std::string huge_ = dir_.Path("huge.jpg"), hugeProgressive_ = dir_.Path("hugep.jpg"),
                      tall_ = dir_.Path("tall.jpg"), paddedProgressive_ = dir_.Path("padded.jpg");
};

}  // namespace

// The header is read without any pixel memory, even for 65500 × 65500.
TEST_F(SizeLimits, HeadersOfAnySizeLoadWithoutPixelMemory) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    for (const std::string& path : {huge_, hugeProgressive_, tall_}) {
        SCOPED_TRACE(path);
        const int32_t width = path == tall_ ? 1 : 65500;
        const ChildEnd end = RunInChild(
            [&] {
                TJPEGImage image;
                image.LoadJpegFile(path);
                return image.Width() == width && image.Height() == 65500 ? 0 : 1;
            },
            {32 * kMiB, 0});
        ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
        EXPECT_EQ(end.code, 0);
    }
}

// A progressive file keeps every coefficient while it decodes: a 16 × 16 picture claiming
// 12000 × 12000 (4:4:4, 864 MB of coefficients), with comments enough to hold that many blocks,
// passes the claim check, and under a 512 MB limit the conversion ends with a failure that
// reaches the caller (libjpeg's, at its memory limit), and nothing is written. (Without the
// padding it is refused before any of it is taken: tests/hardening/hostilefiles_test.cpp.)
TEST_F(SizeLimits, MemoryThatCannotBeHadIsAFailure) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    const std::string dest = dir_.Path("out.jpg");
    const ChildEnd end =
        RunInChild([&] { return ConvertAndCheck(paddedProgressive_, dest, 1, 1, 80); }, {512 * kMiB, 0});
    ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
    EXPECT_TRUE(end.code == kOutOfMemory || end.code == kDecodeFailed) << end.Describe(OutcomeName);
    EXPECT_FALSE(fs::exists(dest));
}

// Whatever the limit, a conversion is written whole or fails cleanly with nothing written:
// never a crash, an abort from a thread, or a partial file.
TEST_F(SizeLimits, EveryMemoryLimitEndsCleanly) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    struct Case {
        std::string source;
        int32_t width, height;
    };
    const Case cases[] = {{dir_.Path("small.jpg"), 10000, 10000}, {tall_, 1, 1}, {tall_, 3000, 2000}};
    int written = 0, failed = 0;
    for (const Case& c : cases)
        for (uint64_t mib : {2, 6, 12, 24, 48, 96, 200}) {
            SCOPED_TRACE(c.source + " to " + std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                         std::to_string(mib) + " MiB");
            const std::string dest = dir_.Path("out.jpg");
            fs::remove(dest);
            const ChildEnd end =
                RunInChild([&] { return ConvertAndCheck(c.source, dest, c.width, c.height, 75); }, {mib * kMiB, 0});
            ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
            EXPECT_NE(end.code, kBadResult);
            EXPECT_NE(end.code, kLoadFailed);  // the header needs no memory to speak of
            (end.code == kWritten ? written : failed)++;
        }
    // The sweep reached both sides of what a conversion needs.
    EXPECT_GT(written, 0);
    EXPECT_GT(failed, 0);
}

// A photo too large for the memory there is fails, and the next one is written.
TEST_F(SizeLimits, BatchGoesOnAfterMemoryRunsOut) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    const std::string out = dir_.Path("out");
    fs::create_directory(out);
    const ChildEnd end = RunProgram(
        {KAVRINO_BATCH_EXE, "--out", out, "--prefix", "p", "--size", "8x8", paddedProgressive_, dir_.Path("small.jpg")},
        {512 * kMiB, 0}, dir_.Path("stdout.txt"), dir_.Path("stderr.txt"));
    ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
    EXPECT_EQ(end.code, 1);
    const std::vector<uint8_t> said = ReadBytes(dir_.Path("stdout.txt"));
    EXPECT_EQ(std::string(said.begin(), said.end()), out + "/p2.jpg\n");
    const std::vector<uint8_t> complained = ReadBytes(dir_.Path("stderr.txt"));
    // Said in the locale's words (English here) like every other failure.
    const std::string line(complained.begin(), complained.end());
    EXPECT_EQ(line.rfind(paddedProgressive_ + ": cannot convert: out of memory", 0), 0u) << line;
    EXPECT_EQ(Listing(out), std::vector<std::string>{"p2.jpg"});
}

// A 16 × 16 baseline photo whose header claims up to 30000 × 30000 decodes to the real rows and
// then one grey row repeated (the data ends early), and repeated rows share one buffer: each
// size converts, one photo at a time, within 64 MiB more than the process had, where a band of
// full-width rows took 239 MB for 37 × 23 and 2.6 GB for 1 × 1. The headers are as tall as
// that band needs to exceed the limit, to keep the decoding short; 640 × 480 needed little
// before too. Comments give each file the bytes that such a claim needs (one for 8 blocks), as
// a file without them is refused before decoding (tests/hardening/decodework_test.cpp).
TEST_F(SizeLimits, AHugeHeaderWithLittleDataConvertsWithinBoundedMemory) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "data-size limits do not work under AddressSanitizer";
    struct Case {
        uint16_t sourceWidth, sourceHeight;
        int32_t width, height;
    };
    const Case cases[] = {{30000, 3000, 640, 480}, {30000, 12000, 37, 23}, {30000, 30000, 1, 1}};
    for (const Case& c : cases) {
        const std::string source = dir_.Path("claims.jpg"), dest = dir_.Path("out.jpg");
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        const uint64_t blocks = uint64_t{c.sourceWidth} * c.sourceHeight * 3 / 2 / 64;  // 4:2:0
        WriteBytes(source, WithComments(WithFrameSize(small_, c.sourceWidth, c.sourceHeight), blocks / 8 + 1024));
        fs::remove(dest);
        const ChildEnd end =
            RunInChild([&] { return ConvertAndCheck(source, dest, c.width, c.height, 75); }, {.extraData = 64 * kMiB});
        ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
        EXPECT_EQ(end.code, kWritten) << end.Describe(OutcomeName);
    }
}

// 1 × 65500 decodes (the data ends early: the rest is gray) and goes to both extreme
// targets; a small source goes to 10000 × 10000 too.
TEST_F(SizeLimits, ExtremeTargetsConvert) {
    struct Case {
        std::string source;
        int32_t width, height;
    };
    const Case cases[] = {
        {tall_, 1, 1}, {tall_, 10000, 10000}, {dir_.Path("small.jpg"), 10000, 10000}, {dir_.Path("small.jpg"), 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " to " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string dest = dir_.Path("out.jpg");
        const ChildEnd end = RunInChild([&] { return ConvertAndCheck(c.source, dest, c.width, c.height, 75); });
        ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
        EXPECT_EQ(end.code, kWritten) << end.Describe(OutcomeName);
        fs::remove(dest);
    }
}
