// kavrino-batch end to end: the built program on small real JPEGs made by cjpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli_support.h"
#include "convert/jpegimage.h"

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

// --files-from: the command line's files first, then the list's, numbered as one sequence.
// A list of lines, and a NUL-ended list from standard input whose names hold a newline, quotes
// and a byte that is not UTF-8; a list whose last path lacks its end.
TEST(KavrinoBatch, FilesFromAListAfterTheCommandLine) {
    const struct {
        const char* name;
        const char* separator;
        bool fromStdin;
        bool lastEnded;
    } cases[] = {
        {"lines from a file", "\n", false, true},
        {"lines, the last without its newline", "\n", false, false},
        {"NUL-ended from standard input", "\0", true, true},
        {"NUL-ended, the last without its NUL", "\0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dir dir;
        const fs::path out = dir.path / "out";
        fs::create_directories(out);
        const bool nul = c.separator[0] == '\0';
        const std::string first = (dir.path / "first.jpg").string();
        const std::string odd = (dir.path / (nul ? "odd\nname 'q' \xff.jpg" : "odd name 'q' \xff.jpg")).string();
        const std::string missing = (dir.path / "missing.jpg").string();
        const std::string last = (dir.path / "last.JPG").string();
        MakeJpeg(first, 40, 30, "-quality 90");
        MakeJpeg(odd, 30, 40, "-quality 90");
        MakeJpeg(last, 50, 50, "-quality 90 -progressive");
        const std::string sep(1, c.separator[0]);
        WriteText(dir.path / "list", odd + sep + missing + sep + last + (c.lastEnded ? sep : ""));

        const std::string list = Quote((dir.path / "list").string());
        const RunResult r =
            RunBatch(dir, "--out " + Quote(out) + " --prefix p --size 20x10 " + Quote(first) + (nul ? " -0" : "") +
                              (c.fromStdin ? " --files-from - <" + list : " --files-from " + list));
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out, (out / "p1.jpg").string() + "\n" + (out / "p2.jpg").string() + "\n" +
                             (out / "p4.jpg").string() + "\n");
        EXPECT_EQ(r.err.rfind(missing + "の読み込みに失敗しました。", 0), 0u) << r.err;
        EXPECT_EQ(Listing(out), (std::vector<std::string>{"p1.jpg", "p2.jpg", "p4.jpg"}));
        TJPEGImage image;
        image.LoadJpegFile((out / "p4.jpg").string());
        EXPECT_TRUE(image.Progressive());
        EXPECT_EQ(image.Width(), 20);
    }
}

// 100 000 paths, far more bytes than the kernel takes as arguments: the list carries them all.
// Most are missing and fail at once, one in 10 000 is a tiny real photo, so the test stays quick
// and still shows every number in its place.
TEST(KavrinoBatch, AListLongerThanTheArgumentLimit) {
    Dir dir;
    const fs::path out = dir.path / "out";
    fs::create_directories(out);
    const std::string photo = (dir.path / "p.jpg").string();
    MakeJpeg(photo, 16, 12, "-quality 90");
    const std::string missingStem =
        (dir.path / "missing" / "a-path-long-enough-that-one-hundred-thousand-of-them-overflow-").string();

    constexpr std::size_t kCount = 100000, kEvery = 10000;
    std::vector<std::string> paths;
    std::string list, expectedOut;
    std::size_t listBytes = 0;
    for (std::size_t k = 0; k < kCount; ++k) {
        paths.push_back(k % kEvery == 0 ? photo : missingStem + std::to_string(k) + ".jpg");
        list += paths.back() + '\0';
        listBytes += paths.back().size() + 1 + sizeof(char*);
        if (k % kEvery == 0) expectedOut += (out / ("n" + std::to_string(k + 1) + ".jpg")).string() + "\n";
    }
    WriteText(dir.path / "list", list);

    // Given as arguments, the same paths do not even reach the program.
    ASSERT_GT(listBytes, static_cast<std::size_t>(sysconf(_SC_ARG_MAX)));
    std::vector<char*> argv = {const_cast<char*>(KAVRINO_BATCH_EXE), const_cast<char*>("--out"),
                               const_cast<char*>(out.c_str())};
    for (std::string& p : paths)
        argv.push_back(p.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, KAVRINO_BATCH_EXE, nullptr, nullptr, argv.data(), environ), E2BIG);

    const RunResult r = RunBatch(dir, "--out " + Quote(out) + " --prefix n --size 4x3 --null --files-from " +
                                          Quote((dir.path / "list").string()));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, expectedOut);
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n')), kCount - kCount / kEvery);
    EXPECT_EQ(r.err.rfind(missingStem + "1.jpgの読み込みに失敗しました。", 0), 0u);
    EXPECT_EQ(Listing(out).size(), kCount / kEvery);
}

// Every problem with the list is a usage error: status 2, a message naming it, nothing written.
TEST(KavrinoBatch, ListProblemsAreUsageErrors) {
    Dir dir;
    const fs::path out = dir.path / "out";
    fs::create_directories(out);
    const std::string photo = (dir.path / "p.jpg").string();
    MakeJpeg(photo, 16, 12, "-quality 90");
    WriteText(dir.path / "nul-in-lines", photo + '\0' + photo + '\0');
    WriteText(dir.path / "empty-line", photo + "\n\n" + photo + "\n");
    WriteText(dir.path / "empty-nul", photo + '\0' + '\0');
    WriteText(dir.path / "empty", "");
    const std::string d = (dir.path / "").string();
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"--files-from " + Quote(d + "absent"), "cannot read the file list \"" + d + "absent\": No such file"},
        {"--files-from " + Quote(d), "cannot read the file list \"" + d + "\": Is a directory"},
        {"--files-from " + Quote(d + "nul-in-lines"),
         "has a NUL byte (line 1); a list that find -print0 wrote needs --null"},
        {"--files-from " + Quote(d + "empty-line"), "has an empty path (line 2)"},
        {"-0 --files-from - <" + Quote(d + "empty-nul"), "has an empty path (path 2)"},
        {"--files-from " + Quote(d + "empty"), "no FILE to convert: the list \"" + d + "empty\" is empty"},
        {"--null " + Quote(photo), "--null describes the list of --files-from"},
        {"--files-from " + Quote(d + "empty") + " --files-from=" + Quote(d + "empty"), "only once"},
        {"--files-from=", "--files-from needs a file"},
        {"--files-from", "--files-from needs a value"},
        {"--progress=yes " + Quote(photo), "--progress takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = RunBatch(dir, "--out " + Quote(out) + " " + c.args);
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("kavrino-batch: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(Listing(out).empty());
    }
    // The numbering check counts the list's paths too.
    WriteText(dir.path / "two", photo + "\n" + photo + "\n");
    const RunResult r = RunBatch(
        dir, "--out " + Quote(out) + " --start 2147483646 " + Quote(photo) + " --files-from " + Quote(d + "two"));
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("with 3 files would number past 2147483647"), std::string::npos) << r.err;
    EXPECT_TRUE(Listing(out).empty());
}

// Both programs print the one version that CMake's project() sets, and nothing else.
TEST(KavrinoBatch, VersionOfBothPrograms) {
    Dir dir;
    RunResult r = RunBatch(dir, "--version");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "kavrino-batch " KAVRINO_VERSION "\n");
    EXPECT_EQ(r.err, "");
    // --help still wins, and --version needs no other option.
    r = RunBatch(dir, "--version --help");
    EXPECT_NE(r.out.find("Usage: kavrino-batch"), std::string::npos);
    // The window program answers without a display, before it would look for one.
    r = RunShell(dir, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quote(KAVRINO_EXE) + " --version");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "kavrino " KAVRINO_VERSION "\n");
    EXPECT_EQ(r.err, "");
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
    Dir dir;
    const fs::path work = dir.path / "w";
    fs::create_directories(work);
    const std::string args = make(work);
    const fs::path log = dir.path / "log.txt";
    const int status =
        std::system((Quote(KAVRINO_BATCH_EXE) + " " + jobs + " " + args + " >" + Quote(log) + " 2>&1").c_str());
    MergedRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log), Snapshot(work)};
    for (std::size_t at; (at = r.output.find(work.string())) != std::string::npos;)
        r.output.replace(at, work.string().size(), "W");
    return r;
}

}  // namespace

// The same batches with one photo in flight and with several: the same files, the same lines in
// the same order on standard output and standard error, the same exit status.
TEST(KavrinoBatch, SeveralPhotosAtOnceChangeNothingOutside) {
    const auto q = [](const fs::path& p) { return Quote(p.string()); };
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
    Dir dir;
    MakeJpeg(dir.path / "b.jpg", 400, 300, "-quality 90");
    MakeJpeg(dir.path / "img1.jpg", 120, 90, "-quality 60");
    const RunResult r =
        RunBatch(dir, "--out " + Quote(dir.path) + " --prefix img --jobs 4 --size 200x150 " +
                          Quote((dir.path / "b.jpg").string()) + " " + Quote((dir.path / "img1.jpg").string()));
    ASSERT_EQ(r.exit, 0) << r.err;
    TJPEGImage second;
    second.LoadJpegFile((dir.path / "img2.jpg").string());
    EXPECT_EQ(second.Width(), 200);
    // Converting the new img1.jpg again gives img2.jpg byte for byte.
    fs::create_directories(dir.path / "again");
    const RunResult again = RunBatch(dir, "--out " + Quote((dir.path / "again").string()) + " --size 200x150 " +
                                              Quote((dir.path / "img1.jpg").string()));
    ASSERT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(ReadText(dir.path / "again" / "1.jpg"), ReadText(dir.path / "img2.jpg"));
}
