// Sizes at the limits: headers of 65500 × 65500 and 1 × 65500, targets of 1 × 1 and
// 10000 × 10000. Memory that cannot be had ends the conversion with a failure the caller
// gets, never a crash, and nothing is written; a huge header over little data needs little.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "convertcheck.h"
#include "sources/jpegpicture.h"
#include "sources/previewfit.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1024 * 1024;

// A real 16 × 16 file whose frame header is made to claim width × height.
std::vector<uint8_t> WithFrameSize(const std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height) {
    std::vector<uint8_t> out = jpeg;
    for (std::size_t i = 0; i + 9 < out.size(); ++i)
        if (out[i] == 0xFF && (out[i + 1] == 0xC0 || out[i + 1] == 0xC2)) {
            out[i + 5] = static_cast<uint8_t>(height >> 8);
            out[i + 6] = static_cast<uint8_t>(height);
            out[i + 7] = static_cast<uint8_t>(width >> 8);
            out[i + 8] = static_cast<uint8_t>(width);
            return out;
        }
    ADD_FAILURE() << "no frame header";
    return out;
}

class SizeLimits : public ::testing::Test {
protected:
    void SetUp() override {
        small_ = MakePhoto(dir_.Path("small.jpg"), 16, 16, 1, 0, "-quality 90");
        smallProgressive_ = MakePhoto(dir_.Path("smallp.jpg"), 16, 16, 1, 0, "-quality 90 -progressive");
        WriteBytes(huge_, WithFrameSize(small_, 65500, 65500));
        WriteBytes(hugeProgressive_, WithFrameSize(smallProgressive_, 65500, 65500));
        WriteBytes(tall_, WithFrameSize(small_, 1, 65500));
    }

    TempDir dir_;
    std::vector<uint8_t> small_, smallProgressive_;
    const std::string huge_ = dir_.Path("huge.jpg"), hugeProgressive_ = dir_.Path("hugep.jpg"),
                      tall_ = dir_.Path("tall.jpg");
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

// A progressive 65500 × 65500 keeps every coefficient while it decodes, tens of gigabytes:
// under a 512 MB limit the conversion ends with a failure that reaches the caller, and nothing
// is written. (A baseline one whose data ends early now fits: see the next test.)
TEST_F(SizeLimits, MemoryThatCannotBeHadIsAFailure) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    for (const std::string& path : {hugeProgressive_}) {
        SCOPED_TRACE(path);
        const std::string dest = dir_.Path("out.jpg");
        const ChildEnd end = RunInChild([&] { return ConvertAndCheck(path, dest, 1, 1, 80); }, {512 * kMiB, 0});
        ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
        EXPECT_TRUE(end.code == kOutOfMemory || end.code == kDecodeFailed) << end.Describe(OutcomeName);
        EXPECT_FALSE(fs::exists(dest));
    }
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
        {KAVRINO_BATCH_EXE, "--out", out, "--prefix", "p", "--size", "8x8", hugeProgressive_, dir_.Path("small.jpg")},
        {512 * kMiB, 0}, dir_.Path("stdout.txt"), dir_.Path("stderr.txt"));
    ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
    EXPECT_EQ(end.code, 1);
    const std::vector<uint8_t> said = ReadBytes(dir_.Path("stdout.txt"));
    EXPECT_EQ(std::string(said.begin(), said.end()), out + "/p2.jpg\n");
    const std::vector<uint8_t> complained = ReadBytes(dir_.Path("stderr.txt"));
    // Said in Japanese like every other failure.
    const std::string line(complained.begin(), complained.end());
    EXPECT_EQ(line.rfind(hugeProgressive_ + "の変換に失敗しました。 (メモリが足りません)", 0), 0u) << line;
    EXPECT_EQ(Listing(out), std::vector<std::string>{"p2.jpg"});
}

// A 16 × 16 baseline photo whose header claims up to 30000 × 30000 decodes to the real rows and
// then one grey row repeated (the data ends early), and repeated rows share one buffer: each
// size converts, one photo at a time, within 64 MiB more than the process had, where a band of
// full-width rows took 239 MB for 37 × 23 and 2.6 GB for 1 × 1. The headers are as tall as
// that band needs to exceed the limit, to keep the decoding short; 640 × 480 needed little
// before too.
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
        WriteBytes(source, WithFrameSize(small_, c.sourceWidth, c.sourceHeight));
        fs::remove(dest);
        const ChildEnd end = RunInChild([&] { return ConvertAndCheck(source, dest, c.width, c.height, 75); },
                                        {.extraData = 64 * kMiB});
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

// The preview of a small photo whose header claims 65500 × 65500 decodes at 1/8, what a
// 267 × 227 pane needs, within a few hundred MB (8188 × 8188 × 3 bytes and libjpeg's rows), where
// a full-size decode would take 12 GB. The same steps as TPreviewImage's.
TEST_F(SizeLimits, PreviewOfAHugeHeaderDecodesAnEighthWithinBoundedMemory) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    const ChildEnd end = RunInChild(
        [&] {
            TJPEGImage image;
            image.LoadJpegHeader(huge_);
            const QSize fitted = FitPreview(image.Width(), image.Height(), 267, 227);
            const int denominator = PreviewScaleDenominator(image.Width(), image.Height(), fitted);
            if (fitted != QSize(227, 227) || denominator != 8) return 1;
            const std::atomic<bool> stop{false};
            const QImage picture = DecodeFileForPreview(huge_, denominator, stop);
            return picture.size() == QSize(8188, 8188) ? 0 : 2;
        },
        {320 * kMiB, 0});
    ASSERT_TRUE(end.exited) << end.Describe();
    EXPECT_EQ(end.code, 0);
}
