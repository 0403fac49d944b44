// kavrino-batch end to end: the built program on small real JPEGs made by cjpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "convert/jpegimage.h"

namespace {

namespace fs = std::filesystem;

struct Dir {
    fs::path path;
    Dir() {
        std::string pattern = (fs::temp_directory_path() / "kavrino-batch-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Dir() { fs::remove_all(path); }
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small photo-like JPEG written by cjpeg.
void MakeJpeg(const fs::path& path, int w, int h, const std::string& options) {
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ppm += {static_cast<char>(x * 255 / w), static_cast<char>(y * 255 / h), static_cast<char>((x * y) % 256)};
    const fs::path src = path.string() + ".ppm";
    std::ofstream(src, std::ios::binary) << ppm;
    ASSERT_EQ(std::system(("cjpeg " + options + " -outfile " + Quote(path) + " " + Quote(src)).c_str()), 0);
}

struct RunResult {
    int exit;
    std::string out, err;
};

RunResult RunBatch(const Dir& dir, const std::string& args) {
    const fs::path out = dir.path / "stdout.txt", err = dir.path / "stderr.txt";
    const int status =
        std::system((Quote(KAVRINO_BATCH_EXE) + " " + args + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

}  // namespace

// Three sources, the middle one unreadable: two outputs at the right size and numbers,
// the failed file using up its number, exit status 1.
TEST(KavrinoBatch, ConvertsFilesAndReportsTheUnreadableOne) {
    Dir dir;
    const fs::path in = dir.path / "in", out = dir.path / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    MakeJpeg(in / "a.jpg", 120, 80, "-quality 90");
    MakeJpeg(in / "c.JPG", 64, 96, "-quality 85 -progressive");
    const std::string broken = (in / "b.jpg").string();
    std::ofstream(broken) << "not a jpeg";

    const RunResult r =
        RunBatch(dir, "--out " + Quote(out) + " --prefix p --start 7 --size 40x30 --quality 60 " +
                          Quote((in / "a.jpg").string()) + " " + Quote(broken) + " " + Quote((in / "c.JPG").string()));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, (out / "p7.jpg").string() + "\n" + (out / "p9.jpg").string() + "\n");
    EXPECT_EQ(r.err, broken + "の読み込みに失敗しました。 (JPEG エラー #53)\n");
    EXPECT_FALSE(fs::exists(out / "p8.jpg"));

    for (const auto& [name, progressive] : {std::pair{"p7.jpg", false}, std::pair{"p9.jpg", true}}) {
        SCOPED_TRACE(name);
        TJPEGImage image;
        image.LoadJpegFile((out / name).string());
        EXPECT_EQ(image.Width(), 40);
        EXPECT_EQ(image.Height(), 30);
        EXPECT_EQ(image.Progressive(), progressive);
        // And djpeg reads it without complaint.
        EXPECT_EQ(std::system(("djpeg -outfile /dev/null " + Quote((out / name).string())).c_str()), 0);
    }
}

TEST(KavrinoBatch, DefaultsAndTrailingSlash) {
    Dir dir;
    MakeJpeg(dir.path / "a.jpg", 50, 40, "-quality 90");
    const RunResult r =
        RunBatch(dir, "--out " + Quote(dir.path.string() + "/") + " " + Quote((dir.path / "a.jpg").string()));
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, (dir.path / "1.jpg").string() + "\n");
    EXPECT_EQ(r.err, "");
    TJPEGImage image;
    image.LoadJpegFile((dir.path / "1.jpg").string());
    EXPECT_EQ(image.Width(), 800);
    EXPECT_EQ(image.Height(), 600);
}

TEST(KavrinoBatch, UnwritableOutputAndUsageErrors) {
    Dir dir;
    MakeJpeg(dir.path / "a.jpg", 30, 20, "-quality 90");
    const std::string missingOut = (dir.path / "missing").string();
    RunResult r = RunBatch(dir, "--out " + Quote(missingOut) + " --size 10x10 " + Quote((dir.path / "a.jpg").string()));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, missingOut + "/1.jpgの保存に失敗しました。 (ファイル \"" + missingOut +
                         "/1.jpg\" を作成できません。No such file or directory)\n");

    r = RunBatch(dir, "--out " + Quote(dir.path) + " --quality 101 a.jpg");
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("--quality"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path / "1.jpg"));

    r = RunBatch(dir, "--help");
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("Usage: kavrino-batch"), std::string::npos);
}
