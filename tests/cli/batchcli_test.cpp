// kavrino-batch end to end: the built program on small real JPEGs made by cjpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli_support.h"
#include "jpeg/jpegimage.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

// Three sources, the middle one unreadable: two outputs at the right size and numbers,
// the failed file using up its number, exit status 1.
TEST(KavrinoBatch, ConvertsFilesAndReportsTheUnreadableOne) {
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const fs::path in = dir / "in", out = dir / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    MakeJpeg(in / "a.jpg", 120, 80, "-quality 90");
    MakeJpeg(in / "c.JPG", 64, 96, "-quality 85 -progressive");
    const std::string broken = (in / "b.jpg").string();
    std::ofstream(broken) << "not a jpeg";

    const RunResult r =
        RunBatch(scratch, "--out " + ShellQuote(out) + " --prefix p --start 7 --size 40x30 --quality 60 " +
                              ShellQuote((in / "a.jpg").string()) + " " + ShellQuote(broken) + " " +
                              ShellQuote((in / "c.JPG").string()));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, (out / "p7.jpg").string() + "\n" + (out / "p9.jpg").string() + "\n");
    EXPECT_EQ(r.err, broken +
                         ": cannot read: Not a JPEG file: starts with 0x6e 0x6f (libjpeg error 53); this file is "
                         "neither a JPEG nor another image format that can be told\n");
    EXPECT_FALSE(fs::exists(out / "p8.jpg"));

    for (const auto& [name, progressive] : {std::pair{"p7.jpg", false}, std::pair{"p9.jpg", true}}) {
        SCOPED_TRACE(name);
        TJPEGImage image;
        image.LoadJpegFile((out / name).string());
        EXPECT_EQ(image.Width(), 40);
        EXPECT_EQ(image.Height(), 30);
        EXPECT_EQ(image.Progressive(), progressive);
        // And djpeg reads it without complaint.
        EXPECT_EQ(std::system(("djpeg -outfile /dev/null " + ShellQuote((out / name).string())).c_str()), 0);
    }
}

TEST(KavrinoBatch, DefaultsAndTrailingSlash) {
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    MakeJpeg(dir / "a.jpg", 50, 40, "-quality 90");
    const RunResult r =
        RunBatch(scratch, "--out " + ShellQuote(dir.string() + "/") + " " + ShellQuote((dir / "a.jpg").string()));
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, (dir / "1.jpg").string() + "\n");
    EXPECT_EQ(r.err, "");
    TJPEGImage image;
    image.LoadJpegFile((dir / "1.jpg").string());
    EXPECT_EQ(image.Width(), 800);
    EXPECT_EQ(image.Height(), 600);
}

TEST(KavrinoBatch, UnwritableOutputAndUsageErrors) {
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    MakeJpeg(dir / "a.jpg", 30, 20, "-quality 90");
    const std::string missingOut = (dir / "missing").string();
    RunResult r =
        RunBatch(scratch, "--out " + ShellQuote(missingOut) + " --size 10x10 " + ShellQuote((dir / "a.jpg").string()));
    // A missing folder is one usage error before the photo is read.
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kavrino-batch: --out \"" + missingOut +
                         "\": No such file or directory (mkdir -p makes it)\n(see kavrino-batch --help)\n");

    r = RunBatch(scratch, "--out " + ShellQuote(dir) + " --quality 101 a.jpg");
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("--quality"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "1.jpg"));

    r = RunBatch(scratch, "--help");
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
        TempDir scratch;
        const fs::path dir = scratch.Dir();
        const fs::path out = dir / "out";
        fs::create_directories(out);
        const bool nul = c.separator[0] == '\0';
        const std::string first = (dir / "first.jpg").string();
        const std::string odd = (dir / (nul ? "odd\nname 'q' \xff.jpg" : "odd name 'q' \xff.jpg")).string();
        const std::string missing = (dir / "missing.jpg").string();
        const std::string last = (dir / "last.JPG").string();
        MakeJpeg(first, 40, 30, "-quality 90");
        MakeJpeg(odd, 30, 40, "-quality 90");
        MakeJpeg(last, 50, 50, "-quality 90 -progressive");
        const std::string sep(1, c.separator[0]);
        WriteText(dir / "list", odd + sep + missing + sep + last + (c.lastEnded ? sep : ""));

        const std::string list = ShellQuote((dir / "list").string());
        const RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " --prefix p --size 20x10 " +
                                                  ShellQuote(first) + (nul ? " -0" : "") +
                                                  (c.fromStdin ? " --files-from - <" + list : " --files-from " + list));
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out, (out / "p1.jpg").string() + "\n" + (out / "p2.jpg").string() + "\n" +
                             (out / "p4.jpg").string() + "\n");
        EXPECT_EQ(r.err.rfind(missing + ": cannot read: No such file or directory\n", 0), 0u) << r.err;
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
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const std::string photo = (dir / "p.jpg").string();
    MakeJpeg(photo, 16, 12, "-quality 90");
    const std::string missingStem =
        (dir / "missing" / "a-path-long-enough-that-one-hundred-thousand-of-them-overflow-").string();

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
    WriteText(dir / "list", list);

    // Given as arguments, the same paths do not even reach the program.
    ASSERT_GT(listBytes, static_cast<std::size_t>(sysconf(_SC_ARG_MAX)));
    std::vector<char*> argv = {const_cast<char*>(KAVRINO_BATCH_EXE), const_cast<char*>("--out"),
                               const_cast<char*>(out.c_str())};
    for (std::string& p : paths)
        argv.push_back(p.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, KAVRINO_BATCH_EXE, nullptr, nullptr, argv.data(), environ), E2BIG);

    const RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " --prefix n --size 4x3 --null --files-from " +
                                              ShellQuote((dir / "list").string()));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, expectedOut);
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n')), kCount - kCount / kEvery);
    EXPECT_EQ(r.err.rfind(missingStem + "1.jpg: cannot read: ", 0), 0u);
    EXPECT_EQ(Listing(out).size(), kCount / kEvery);
}

// Every problem with the list is a usage error: status 2, a message naming it, nothing written.
TEST(KavrinoBatch, ListProblemsAreUsageErrors) {
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const std::string photo = (dir / "p.jpg").string();
    MakeJpeg(photo, 16, 12, "-quality 90");
    WriteText(dir / "nul-in-lines", photo + '\0' + photo + '\0');
    WriteText(dir / "empty-line", photo + "\n\n" + photo + "\n");
    WriteText(dir / "empty-nul", photo + '\0' + '\0');
    WriteText(dir / "empty", "");
    const std::string d = (dir / "").string();
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"--files-from " + ShellQuote(d + "absent"), "cannot read the file list \"" + d + "absent\": No such file"},
        {"--files-from " + ShellQuote(d), "cannot read the file list \"" + d + "\": Is a directory"},
        {"--files-from " + ShellQuote(d + "nul-in-lines"),
         "has a NUL byte (line 1); a list that find -print0 wrote needs --null"},
        {"--files-from " + ShellQuote(d + "empty-line"), "has an empty path (line 2)"},
        {"-0 --files-from - <" + ShellQuote(d + "empty-nul"), "has an empty path (path 2)"},
        {"--files-from " + ShellQuote(d + "empty"), "no FILE to convert: the list \"" + d + "empty\" is empty"},
        {"--null " + ShellQuote(photo), "--null describes the list of --files-from"},
        {"--files-from " + ShellQuote(d + "empty") + " --files-from=" + ShellQuote(d + "empty"), "only once"},
        {"--files-from=", "--files-from needs a file"},
        {"--files-from", "--files-from needs a value"},
        {"--progress=yes " + ShellQuote(photo), "--progress takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " " + c.args);
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("kavrino-batch: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(Listing(out).empty());
    }
    // The numbering check counts the list's paths too.
    WriteText(dir / "two", photo + "\n" + photo + "\n");
    const RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " --start 2147483646 " + ShellQuote(photo) +
                                              " --files-from " + ShellQuote(d + "two"));
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("with 3 files would number past 2147483647"), std::string::npos) << r.err;
    EXPECT_TRUE(Listing(out).empty());
}

// Both programs print the one version that CMake's project() sets, and nothing else.
TEST(KavrinoBatch, VersionOfBothPrograms) {
    TempDir scratch;
    RunResult r = RunBatch(scratch, "--version");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "kavrino-batch " KAVRINO_VERSION "\n");
    EXPECT_EQ(r.err, "");
    // --help still wins, and --version needs no other option.
    r = RunBatch(scratch, "--version --help");
    EXPECT_NE(r.out.find("Usage: kavrino-batch"), std::string::npos);
    // The window program answers without a display, before it would look for one.
    r = RunShell(scratch,
                 "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + ShellQuote(KAVRINO_EXE) + " --version");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "kavrino " KAVRINO_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

namespace {

struct MergedRun {
    int exit;
    std::string output;  // standard output and standard error as they interleave
    std::map<std::string, std::string> files;
};

// Builds a batch in a fresh folder and returns the arguments that run it (paths inside the
// folder).
using BatchCase = std::function<std::string(const fs::path&)>;

MergedRun RunMerged(const BatchCase& make, const std::string& jobs) {
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const fs::path work = dir / "w";
    fs::create_directories(work);
    const std::string args = make(work);
    const fs::path log = dir / "log.txt";
    const int status = std::system(
        (ShellQuote(KAVRINO_BATCH_EXE) + " " + jobs + " " + args + " >" + ShellQuote(log) + " 2>&1").c_str());
    MergedRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log), FolderSnapshot(work.string())};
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
        {"two photos with one output",
         [&](const fs::path& w) {
             fs::create_directories(w / "a");
             fs::create_directories(w / "b");
             MakeJpeg(w / "a" / "IMG_0001.jpg", 300, 200, "-quality 90");
             MakeJpeg(w / "b" / "IMG_0001.jpg", 200, 300, "-quality 80 -progressive");
             return "--out " + q(w) + " --name '{stem}' --fit 90x90 " + q(w / "a" / "IMG_0001.jpg") + " " +
                    q(w / "b" / "IMG_0001.jpg") + " " + q(w / "a" / "IMG_0001.jpg");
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

// Run again in the folder of its own earlier outputs, in the shell's order (1.jpg, 10.jpg,
// 11.jpg, 12.jpg, 2.jpg, …): 1.jpg is converted into its own name, and every other photo, whose
// output would replace another photo of the run, fails with a line naming both files; twelve
// distinct pictures remain, and the exit status says that some failed.
TEST(KavrinoBatch, ARunOverItsOwnOutputsLosesNoPhoto) {
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    std::map<std::string, std::string> before;
    for (int n = 1; n <= 12; ++n) {
        const std::string name = std::to_string(n) + ".jpg";
        MakeJpeg(dir / name, 60 + n, 40 + n, "-quality 90");
        before[name] = ReadText(dir / name);
    }
    const RunResult r = RunShell(scratch, "cd " + ShellQuote(dir.string()) + " && " + ShellQuote(KAVRINO_BATCH_EXE) +
                                              " --out . --size 20x15 *.jpg");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "./1.jpg\n");
    std::istringstream lines(r.err);
    std::string line;
    std::size_t failures = 0;
    while (std::getline(lines, line)) {
        ++failures;
        const std::string output = "./" + std::to_string(failures + 1) + ".jpg";
        // The output, then the photo of the run it would have replaced, as the shell named it.
        EXPECT_EQ(line, output + ": cannot write: it is the same file as " + output.substr(2) +
                            ", a FILE of this run, and is not replaced");
    }
    EXPECT_EQ(failures, 11u);
    for (const auto& [name, bytes] : before) {
        if (name == "1.jpg")
            EXPECT_NE(ReadText(dir / name), bytes) << "1.jpg is converted into its own name";
        else
            EXPECT_EQ(ReadText(dir / name), bytes) << name;
    }
    EXPECT_EQ(FolderSnapshot(dir.string()).size(), 12u);
}

// Photos as they come from the world: a PNG and an empty file under .jpg names, and a photo cut
// off half-way. The failures say what the files are; the cut photo is written, grey below the
// cut, with one line naming it and the rows lost, and counts as written (exit status 0 when
// nothing else failed); --strict makes it a failure that writes nothing.
TEST(KavrinoBatch, DamagedAndMisnamedPhotos) {
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const std::string full = MakeJpeg((dir / "full.jpg").string(), 64, 160, "-quality 90");
    std::vector<uint8_t> bytes = ReadBytes(full);
    bytes.resize(bytes.size() / 2);
    const std::string cut = (dir / "cut.jpg").string();
    WriteBytes(cut, bytes);
    const std::string gif = (dir / "photo.jpg").string();
    WriteBytes(gif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    const std::string empty = (dir / "empty.jpg").string();
    WriteBytes(empty, {});

    // Where the cut lies, as the engine reports it (tested against the decoded rows on its own).
    TJPEGImage image;
    image.LoadJpegFile(cut);
    struct Ignore final : JpegRowSink {
        std::vector<uint8_t> row;
        void Begin(int32_t width, int32_t) override { row.resize(static_cast<std::size_t>(width) * 3u); }
        uint8_t* RowBuffer(int32_t) override { return row.data(); }
        void RowDone(int32_t) override {}
    } sink;
    const std::optional<JpegDamage> damage = image.DecodeJpegRows(sink);
    ASSERT_TRUE(damage.has_value());
    ASSERT_EQ(damage->code, JWRN_JPEG_EOF);
    const std::string cutSays = cut + ": damaged: Premature end of JPEG file (libjpeg warning " +
                                std::to_string(JWRN_JPEG_EOF) + "); everything below row " +
                                std::to_string(damage->firstRow + 1) + " or so is missing";
    const std::string cutLine = cutSays + " and written grey\n";

    RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " --size 32x40 " + ShellQuote(cut));
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, (out / "1.jpg").string() + "\n");
    EXPECT_EQ(r.err, cutLine);
    EXPECT_TRUE(fs::exists(out / "1.jpg"));

    r = RunBatch(scratch, "--out " + ShellQuote(out) + " --start 2 --size 32x40 " + ShellQuote(gif) + " " +
                              ShellQuote(empty) + " " + ShellQuote(cut) + " --strict");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, gif +
                         ": cannot read: Not a JPEG file: starts with 0x47 0x49 (libjpeg error 53); this file is a "
                         "GIF image, a format kavrino-batch does not read\n" +
                         empty + ": cannot read: Empty input file (libjpeg error 42); this file is empty (0 bytes)\n" +
                         cutSays + "; nothing was written (--strict)\n");
    EXPECT_FALSE(fs::exists(out / "2.jpg"));
    EXPECT_FALSE(fs::exists(out / "4.jpg"));
}
