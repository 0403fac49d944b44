// Paths with spaces, quotes, Japanese names, a leading "-", bytes that are not UTF-8 and a name as
// long as the file system allows: converted by ConvertJpegFile and by kavrino-batch, new and
// replacing an earlier output, outputs named exactly, failures naming the path as it was given
// (quoted on standard error where it holds bytes that are no UTF-8).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "convertcheck.h"
#include "jpeg/jpegimage.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// 255 bytes, the most a name may have: the temporary file an output is written to first has a
// short name of its own, so it is no longer.
const std::string kLongestPrefix(250, 'n');
const std::string kLongestName = kLongestPrefix + "1.jpg";

const std::vector<std::string> kNames = {
    "with space.jpg",    "quote'single.JPG",          "quote\"double.jpg",   "写真 ２０２４.jpg",
    "-leading dash.jpg", "not-utf8-\xff\xfe\x81.jpg", "$(echo x) `y` *.jpg", kLongestName,
};

bool Is(const std::string& path, int32_t w, int32_t h) {
    TJPEGImage image;
    image.LoadJpegFile(path);
    return image.Width() == w && image.Height() == h;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

// Each name as a source and as a new output, then replaced by a second conversion, which keeps
// the mode the earlier output had; nothing else is left in the folder.
TEST(OddNames, ConvertJpegFileTakesEveryName) {
    TempDir dir;
    const std::string in = dir.Path("in"), out = dir.Path("out");
    fs::create_directory(in);
    fs::create_directory(out);
    const std::vector<uint8_t> photo = MakePhoto(dir.Path("src.jpg"), 40, 30, 1, 10, "-quality 80");
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        const std::string source = in + "/" + name, dest = out + "/" + name;
        WriteBytes(source, photo);
        EXPECT_EQ(ConvertAndCheck(source, dest, 20, 10, 70), kWritten);
        EXPECT_TRUE(Is(dest, 20, 10));
        ASSERT_EQ(::chmod(dest.c_str(), 0640), 0);
        EXPECT_EQ(ConvertAndCheck(source, dest, 30, 20, 70), kWritten);
        EXPECT_TRUE(Is(dest, 30, 20));
        EXPECT_EQ(ModeOf(dest), 0640u);
    }
    std::vector<std::string> names = kNames;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Listing(out), names);
}

// Every name as a source, under an odd prefix and under the longest one; each run twice, the
// second replacing the first one's outputs.
TEST(OddNames, BatchNamesOutputsAndFailuresExactly) {
    TempDir dir;
    const std::vector<uint8_t> photo = MakePhoto(dir.Path("src.jpg"), 40, 30, 1, 10, "-quality 80");
    std::vector<std::string> sources;
    for (const std::string& name : kNames) {
        sources.push_back(dir.Path(name));
        WriteBytes(sources.back(), photo);
    }
    const std::string missing = dir.Path("-missing 無い\xff.jpg");
    sources.push_back(missing);
    // On standard error, which may be a terminal, the byte that is no UTF-8 is escaped and the
    // name quoted as the shell reads it back (cli/terminalname.h).
    const std::string missingShown = "'" + dir.Path("-missing 無い'$'\\377''.jpg'");

    for (const std::string& prefix : {std::string("-p \"x\" 写真\xfe"), kLongestPrefix}) {
        SCOPED_TRACE(prefix);
        const std::string out = dir.Path("出力 'folder' \xff" + std::to_string(prefix.size()));
        fs::create_directory(out);
        std::vector<std::string> argv = {KAVRINO_BATCH_EXE, "--out", out, "--prefix", prefix, "--size", "20x10", "--"};
        argv.insert(argv.end(), sources.begin(), sources.end());
        std::string expected;
        for (std::size_t k = 1; k <= kNames.size(); ++k)
            expected += out + "/" + prefix + std::to_string(k) + ".jpg\n";
        const std::string first = out + "/" + prefix + "1.jpg";

        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(replacing ? "replacing" : "new");
            const ChildEnd end = RunProgram(argv, {}, dir.Path("stdout.txt"), dir.Path("stderr.txt"));
            ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
            EXPECT_EQ(end.code, 1);
            for (std::size_t k = 1; k <= kNames.size(); ++k) {
                const std::string path = out + "/" + prefix + std::to_string(k) + ".jpg";
                EXPECT_TRUE(Is(path, 20, 10)) << path;
            }
            EXPECT_EQ(ReadText(dir.Path("stdout.txt")), expected);
            EXPECT_EQ(ReadText(dir.Path("stderr.txt")).rfind(missingShown + ": cannot read: ", 0), 0u);
            EXPECT_EQ(Listing(out).size(), kNames.size());
            if (replacing) {
                EXPECT_EQ(ModeOf(first), 0640u);  // the mode the replaced output had
            }
            ASSERT_EQ(::chmod(first.c_str(), 0640), 0);
        }
    }
}
