// kavrino-batch end to end: the built program on small real JPEGs made by cjpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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

namespace {

// Every file under a folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = ReadText(entry.path());
    }
    return files;
}

struct MergedRun {
    int exit;
    std::string output;  // standard output and standard error as they interleave
    std::map<std::string, std::string> files;
};

// Builds a batch in a fresh folder and returns the arguments that run it (paths inside the
// folder).
using BatchCase = std::function<std::string(const fs::path&)>;

MergedRun RunMerged(const BatchCase& make, const std::string& jobs) {
    TempDir folder;
    const fs::path dir = folder.Dir();
    const fs::path work = dir / "w";
    fs::create_directories(work);
    const std::string args = make(work);
    const fs::path log = dir / "log.txt";
    const int status =
        RunCommand(ShellQuote(KAVRINO_BATCH_EXE) + " " + jobs + " " + args + " >" + ShellQuote(log) + " 2>&1");
    MergedRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log), Snapshot(work)};
    for (std::size_t at; (at = r.output.find(work.string())) != std::string::npos;)
        r.output.replace(at, work.string().size(), "W");
    return r;
}

}  // namespace

// The same batches with one photo in flight and with several: the same files, the same lines in
// the same order on standard output and standard error, the same exit status.
TEST(KavrinoBatch, SeveralPhotosAtOnceChangeNothingOutside) {
    const auto q = [](const fs::path& p) { return ShellQuote(p.string()); };
    const struct {
        const char* name;
        BatchCase make;
    } cases[] = {
        {"an unreadable photo in the middle",
         [&](const fs::path& w) {
             MakeJpeg(w / "a.jpg", 300, 200, "-quality 90");
             MakeJpeg(w / "c.jpg", 64, 96, "-quality 85 -progressive");
             std::ofstream(w / "b.jpg") << "not a jpeg";
             return "--out " + q(w) + " --size 90x60 " + q(w / "a.jpg") + " " + q(w / "b.jpg") + " " +
                    q(w / "nothing.jpg") + " " + q(w / "c.jpg");
         }},
        {"a decode error in the middle",
         [&](const fs::path& w) {
             MakeJpeg(w / "a.jpg", 300, 200, "-quality 90");
             std::ofstream(w / "empty.jpg").close();
             MakeJpeg(w / "c.jpg", 64, 96, "-quality 85");
             return "--out " + q(w) + " --prefix p " + q(w / "a.jpg") + " " + q(w / "empty.jpg") + " " + q(w / "c.jpg");
         }},
        {"an unwritable output",
         [&](const fs::path& w) {
             MakeJpeg(w / "a.jpg", 200, 300, "-quality 90");
             fs::create_directories(w / "out" / "2.jpg");  // a folder where the second output goes
             return "--out " + q(w / "out") + " --size 50x50 " + q(w / "a.jpg") + " " + q(w / "a.jpg") + " " +
                    q(w / "a.jpg");
         }},
        {"an output that is a later photo's source",
         [&](const fs::path& w) {
             MakeJpeg(w / "b.jpg", 400, 300, "-quality 90");
             MakeJpeg(w / "img1.jpg", 120, 90, "-quality 60");  // replaced before the second photo reads it
             return "--out " + q(w) + " --prefix img --start 1 --size 200x150 " + q(w / "b.jpg") + " " +
                    q(w / "img1.jpg") + " " + q(w / "img2.jpg");
         }},
        {"the same photo listed twice",
         [&](const fs::path& w) {
             MakeJpeg(w / "a.jpg", 250, 250, "-quality 90 -progressive");
             return "--out " + q(w) + " --start 7 " + q(w / "a.jpg") + " " + q(w / "a.jpg");
         }},
        {"a 1-pixel target",
         [&](const fs::path& w) {
             MakeJpeg(w / "a.jpg", 300, 200, "-quality 90");
             MakeJpeg(w / "g.jpg", 30, 20, "-grayscale");
             return "--out " + q(w) + " --size 1x1 --quality 100 " + q(w / "a.jpg") + " " + q(w / "g.jpg");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MergedRun one = RunMerged(c.make, "--jobs 1");
        EXPECT_FALSE(one.output.empty());
        for (const char* several : {"--jobs 4", ""}) {
            SCOPED_TRACE(several);
            const MergedRun got = RunMerged(c.make, several);
            EXPECT_EQ(got.exit, one.exit);
            EXPECT_EQ(got.output, one.output);
            EXPECT_EQ(got.files, one.files);
        }
    }
}

// The second photo reads the first one's new output, not the file that was there before.
TEST(KavrinoBatch, AnEarlierOutputIsReadAsWritten) {
    TempDir folder;
    const fs::path dir = folder.Dir();
    MakeJpeg(dir / "b.jpg", 400, 300, "-quality 90");
    MakeJpeg(dir / "img1.jpg", 120, 90, "-quality 60");
    const RunResult r =
        RunBatch(dir, "--out " + ShellQuote(dir) + " --prefix img --jobs 4 --size 200x150 " +
                          ShellQuote((dir / "b.jpg").string()) + " " + ShellQuote((dir / "img1.jpg").string()));
    ASSERT_EQ(r.exit, 0) << r.err;
    TJPEGImage second;
    second.LoadJpegFile((dir / "img2.jpg").string());
    EXPECT_EQ(second.Width(), 200);
    // Converting the new img1.jpg again gives img2.jpg byte for byte.
    fs::create_directories(dir / "again");
    const RunResult again = RunBatch(dir, "--out " + ShellQuote((dir / "again").string()) + " --size 200x150 " +
                                              ShellQuote((dir / "img1.jpg").string()));
    ASSERT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(ReadText(dir / "again" / "1.jpg"), ReadText(dir / "img2.jpg"));
}
