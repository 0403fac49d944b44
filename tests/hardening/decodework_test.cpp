// Memory follows a file's bytes as they are decoded: a photo followed by gigabytes of hole is
// read as a stream up to its end-of-image marker, and converts in the memory its JPEG needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "convert/convertfile.h"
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

// A file of `bytes` bytes: `jpeg`, then a hole, which takes no disk.
void WriteWithHole(const std::string& path, const std::vector<uint8_t>& jpeg, uint64_t bytes) {
    WriteBytes(path, jpeg);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    ASSERT_EQ(static_cast<uint64_t>(info.st_size), bytes);
    ASSERT_LT(static_cast<uint64_t>(info.st_blocks) * 512u, 1 * kMiB) << "the file system keeps no holes";
}

}  // namespace

// A photo followed by a hole to 3 GB (as a file being copied in, or one made to hurt) is read
// up to its end-of-image marker and never whole: it converts under a 512 MiB data limit, in
// this process and in kavrino-batch with two such photos at once, where reading them whole took
// 3 GB each; and its memory estimate is the photo's, with the read buffer for its bytes.
TEST(DecodeWork, AFileWithAHoleCostsWhatItsJpegCosts) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "data-size limits do not work under AddressSanitizer";
    TempDir dir;
    const std::vector<uint8_t> photo = MakePhoto(dir.Path("photo.jpg"), 640, 480, 3, 20, "-quality 90");
    const std::string a = dir.Path("a.jpg"), b = dir.Path("b.jpg");
    WriteWithHole(a, photo, 3ull << 30);
    WriteWithHole(b, photo, 3ull << 30);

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
