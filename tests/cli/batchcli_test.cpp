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
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exit;
    std::string out, err;
};

RunResult RunBatch(const fs::path& dir, const std::string& args) {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const int status =
        RunCommand(ShellQuote(KAVRINO_BATCH_EXE) + " " + args + " >" + ShellQuote(out) + " 2>" + ShellQuote(err));
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

}  // namespace

// Three sources, the middle one unreadable: two outputs at the right size and numbers,
// the failed file using up its number, exit status 1.
TEST(KavrinoBatch, ConvertsFilesAndReportsTheUnreadableOne) {
    TempDir folder;
    const fs::path dir = folder.Dir();
    const fs::path in = dir / "in", out = dir / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    MakeJpeg(in / "a.jpg", 120, 80, "-quality 90");
    MakeJpeg(in / "c.JPG", 64, 96, "-quality 85 -progressive");
    const std::string broken = (in / "b.jpg").string();
    std::ofstream(broken) << "not a jpeg";

    const RunResult r = RunBatch(dir, "--out " + ShellQuote(out) + " --prefix p --start 7 --size 40x30 --quality 60 " +
                                          ShellQuote((in / "a.jpg").string()) + " " + ShellQuote(broken) + " " +
                                          ShellQuote((in / "c.JPG").string()));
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
        EXPECT_EQ(RunCommand("djpeg -outfile /dev/null " + ShellQuote((out / name).string())), 0);
    }
}

TEST(KavrinoBatch, DefaultsAndTrailingSlash) {
    TempDir folder;
    const fs::path dir = folder.Dir();
    MakeJpeg(dir / "a.jpg", 50, 40, "-quality 90");
    const RunResult r =
        RunBatch(dir, "--out " + ShellQuote(dir.string() + "/") + " " + ShellQuote((dir / "a.jpg").string()));
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, (dir / "1.jpg").string() + "\n");
    EXPECT_EQ(r.err, "");
    TJPEGImage image;
    image.LoadJpegFile((dir / "1.jpg").string());
    EXPECT_EQ(image.Width(), 800);
    EXPECT_EQ(image.Height(), 600);
}

TEST(KavrinoBatch, UnwritableOutputAndUsageErrors) {
    TempDir folder;
    const fs::path dir = folder.Dir();
    MakeJpeg(dir / "a.jpg", 30, 20, "-quality 90");
    const std::string missingOut = (dir / "missing").string();
    RunResult r =
        RunBatch(dir, "--out " + ShellQuote(missingOut) + " --size 10x10 " + ShellQuote((dir / "a.jpg").string()));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, missingOut + "/1.jpgの保存に失敗しました。 (ファイル \"" + missingOut +
                         "/1.jpg\" を作成できません。No such file or directory)\n");

    r = RunBatch(dir, "--out " + ShellQuote(dir) + " --quality 101 a.jpg");
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("--quality"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "1.jpg"));

    r = RunBatch(dir, "--help");
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("Usage: kavrino-batch"), std::string::npos);
}
