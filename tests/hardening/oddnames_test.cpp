// Paths with spaces, quotes, Japanese names, a leading "-" and bytes that are not UTF-8:
// converted by ConvertJpegFile and by kavrino-batch, outputs named exactly, failures naming
// the path as it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jpeg/convertmessages.h"
#include "jpeg/jpegimage.h"
#include "convertcheck.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kNames = {
    "with space.jpg",    "quote'single.JPG",          "quote\"double.jpg",   "写真 ２０２４.jpg",
    "-leading dash.jpg", "not-utf8-\xff\xfe\x81.jpg", "$(echo x) `y` *.jpg",
};

bool Is(const std::string& path, int32_t w, int32_t h) {
    TJPEGImage image;
    image.LoadJpegFile(path);
    return image.Width() == w && image.Height() == h;
}

}  // namespace

TEST(OddNames, ConvertJpegFileTakesEveryName) {
    TempDir dir;
    const std::vector<uint8_t> photo = MakePhoto(dir.Path("src.jpg"), 40, 30, 1, 10, "-quality 80");
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        const std::string source = dir.Path(name), dest = dir.Path("out " + name);
        WriteBytes(source, photo);
        EXPECT_EQ(ConvertAndCheck(source, dest, 20, 10, 70), kWritten);
        EXPECT_TRUE(Is(dest, 20, 10));
    }
}

TEST(OddNames, BatchNamesOutputsAndFailuresExactly) {
    TempDir dir;
    const std::vector<uint8_t> photo = MakePhoto(dir.Path("src.jpg"), 40, 30, 1, 10, "-quality 80");
    const std::string out = dir.Path("出力 'folder' \xff");
    fs::create_directory(out);
    std::vector<std::string> argv = {KAVRINO_BATCH_EXE,   "--out",  out,     "--prefix",
                                     "-p \"x\" 写真\xfe", "--size", "20x10", "--"};
    for (const std::string& name : kNames) {
        WriteBytes(dir.Path(name), photo);
        argv.push_back(dir.Path(name));
    }
    const std::string missing = dir.Path("-missing 無い\xff.jpg");
    argv.push_back(missing);

    const ChildEnd end = RunProgram(argv, {}, dir.Path("stdout.txt"), dir.Path("stderr.txt"));
    ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
    EXPECT_EQ(end.code, 1);
    std::string expected;
    for (std::size_t k = 1; k <= kNames.size(); ++k) {
        const std::string path = out + "/-p \"x\" 写真\xfe" + std::to_string(k) + ".jpg";
        expected += path + "\n";
        EXPECT_TRUE(Is(path, 20, 10)) << path;
    }
    const std::vector<uint8_t> said = ReadBytes(dir.Path("stdout.txt")), complained = ReadBytes(dir.Path("stderr.txt"));
    EXPECT_EQ(std::string(said.begin(), said.end()), expected);
    EXPECT_EQ(std::string(complained.begin(), complained.end()).rfind(missing + kLoadFailedSuffix, 0), 0u);
    EXPECT_EQ(Listing(out).size(), kNames.size());
}
