// kavrino-batch as scripts expect a Unix tool to be: standard output that cannot be written
// fails the run (as in coreutils), the --out folder is checked before any photo is read, and
// lists of the wrong shape are usage errors that say what the list looks like.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/batchargs.h"
#include "cli_support.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSeeHelp[] = "(see kavrino-batch --help)\n";

}  // namespace

// A full disk and a closed descriptor on standard output: every photo is still written, and the
// run says that its list of paths was lost and ends with 1. --help and --version too.
TEST(KavrinoBatchManners, StandardOutputThatCannotBeWrittenFailsTheRun) {
    TempDir scratch;
    const std::string out = scratch.Path("out");
    fs::create_directories(out);
    const std::string photo = ShellQuote(MakeJpeg(scratch.Path("a.jpg"), 40, 30));
    const struct {
        const char* redirection;
        const char* reason;
    } cases[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirection);
        fs::remove(out + "/1.jpg");
        RunResult r = RunShell(scratch, ShellQuote(KAVRINO_BATCH_EXE) + " --out " + ShellQuote(out) + " --size 20x10 " +
                                            photo + " " + c.redirection);
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err, std::string("kavrino-batch: write error on standard output: ") + c.reason + "\n");
        EXPECT_TRUE(fs::exists(out + "/1.jpg"));
        for (const char* option : {"--help", "--version"}) {
            r = RunShell(scratch, ShellQuote(KAVRINO_BATCH_EXE) + " " + option + " " + c.redirection);
            EXPECT_EQ(r.exit, 1) << option;
            EXPECT_EQ(r.err, std::string("kavrino-batch: write error on standard output: ") + c.reason + "\n");
        }
    }
}

// A reader of standard output that has gone (| head -1 once it has its line; here a pipe whose
// reading end is closed before the program starts, so that the first write fails): the run ends
// as SIGPIPE ends a Unix tool, killed by the signal with no word, after the first output, whole,
// and before any later one, with no temporary file left. A caller that ignores SIGPIPE gets the
// write error's line and status 1 instead, as from coreutils.
TEST(KavrinoBatchManners, AClosedPipeEndsTheRunAsSigpipeDoes) {
    TempDir scratch;
    const std::string out = scratch.Path("out"), err = scratch.Path("err.txt");
    std::vector<std::string> args = {KAVRINO_BATCH_EXE, "--out", out, "--size", "20x10"};
    for (int k = 1; k <= 6; ++k)
        args.push_back(MakeJpeg(scratch.Path("p" + std::to_string(k) + ".jpg"), 40, 30));
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored by the caller" : "SIGPIPE as it comes");
        fs::remove_all(out);
        fs::create_directories(out);
        const ChildEnd end = RunInChild([&] {
            int ends[2];
            if (::pipe(ends) != 0 || ::close(ends[0]) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) return 10;
            if (!freopen(err.c_str(), "w", stderr)) return 11;
            if (ignored) std::signal(SIGPIPE, SIG_IGN);
            return ExecProgram(args);
        });
        if (ignored) {
            EXPECT_TRUE(end.exited && end.code == 1) << end.Describe();
            EXPECT_EQ(ReadText(err), "kavrino-batch: write error on standard output: Broken pipe\n");
        } else {
            EXPECT_TRUE(!end.exited && end.signal == SIGPIPE) << end.Describe();
            EXPECT_EQ(ReadText(err), "");
        }
        EXPECT_EQ(Listing(out), std::vector<std::string>{"1.jpg"});
        const std::optional<DecodedSize> size = DecodedSizeOf(out + "/1.jpg");
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, 20);
        EXPECT_EQ(size->height, 10);
    }
}

// A written path with bytes a terminal acts on (here an escape sequence that retitles it) is
// quoted on a terminal as standard error quotes names, and stays raw bytes into a file.
TEST(KavrinoBatchManners, WrittenPathsAreQuotedOnATerminalOnly) {
    TempDir scratch;
    const std::string out = scratch.Path("out");
    fs::create_directories(out);
    const std::string name = "t\033]0;pwned\a";
    const std::string photo = MakeJpeg(scratch.Path(name + ".jpg"), 40, 30);
    const std::vector<std::string> argv = {KAVRINO_BATCH_EXE, "--no-progress", "--out", out,  "--name",
                                           "{stem}",          "--size",        "20x10", photo};
    const TerminalRun shown = RunOnTerminal(argv, 80, "");
    EXPECT_EQ(shown.exit, 0);
    EXPECT_EQ(shown.terminal, "'" + out + "/t'$'\\033'']0;pwned'$'\\a''.jpg'\n");

    const std::string file = scratch.Path("paths.txt");
    const TerminalRun kept = RunOnTerminal(argv, 80, file);
    EXPECT_EQ(kept.exit, 0);
    EXPECT_EQ(kept.terminal, "");
    EXPECT_EQ(ReadText(file), out + "/" + name + ".jpg\n");
}

// A folder that is missing, or a file: one usage error before any photo is read (a source that
// does not exist is not even mentioned).
TEST(KavrinoBatchManners, OutFolderIsCheckedFirst) {
    TempDir scratch;
    WriteText(scratch.Path("file"), "x");
    const struct {
        std::string out;
        std::string error;
    } cases[] = {
        {scratch.Path("missing"),
         "kavrino-batch: --out \"" + scratch.Path("missing") + "\": No such file or directory (mkdir -p makes it)\n"},
        {scratch.Path("file"), "kavrino-batch: --out \"" + scratch.Path("file") + "\": Not a directory\n"},
        {scratch.Path("file") + "/x", "kavrino-batch: --out \"" + scratch.Path("file") + "/x\": Not a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const RunResult r = RunBatch(scratch, "--out " + ShellQuote(c.out) + " no-such-photo.jpg");
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.error + kSeeHelp);
    }
}

// As another user, a folder that takes no new file is the same usage error. Asked in a child
// that has become that user, of the check itself: the built program may lie where that user
// cannot reach it.
TEST(KavrinoBatchManners, OutFolderThatTakesNoFileIsAUsageError) {
    TempDir scratch;
    const std::string out = scratch.Path("theirs");
    fs::create_directories(out);
    ASSERT_EQ(::chmod(scratch.Dir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0555), 0);
    BatchOptions options;
    options.outDir = out;
    const std::string expected = "--out \"" + out + "\": no files can be added to it: Permission denied";
    const ChildEnd end = RunInChild([&] {
        if (::geteuid() == 0 && !BecomeOtherUser()) return kChildNotPermitted;
        return BatchOutFolderError(options, *OpenFolder::Open(out)) == expected ? 0 : 1;
    });
    if (end.code == kChildNotPermitted) GTEST_SKIP() << "needs root to run as another user";
    EXPECT_EQ(end.code, 0) << end.Describe();
}

// Lists of the wrong shape: lines given with --null, and CR LF line ends, each one usage error.
TEST(KavrinoBatchManners, ListsOfTheWrongShape) {
    TempDir scratch;
    const std::string out = scratch.Path("out");
    fs::create_directories(out);
    MakeJpeg(scratch.Path("a.jpg"), 40, 30);
    WriteText(scratch.Path("lines"), "a.jpg\na.jpg\n");
    WriteText(scratch.Path("crlf"), "a.jpg\r\na.jpg\r\n");
    const struct {
        const char* args;
        std::string error;
    } cases[] = {
        {"-0 --files-from lines",
         "the file list \"lines\" has no NUL byte but line breaks: a list of one path per line is read without --null "
         "(-0)"},
        {"--files-from - < crlf",
         "the file list on standard input has CR LF line ends (line 1); its paths must end in a line feed alone "
         "(tr -d '\\r' < LIST makes such a list)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = RunShell(scratch, "cd " + ShellQuote(scratch.Dir()) + " && " +
                                                  ShellQuote(KAVRINO_BATCH_EXE) + " --out out " + c.args);
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err, "kavrino-batch: " + c.error + "\n" + kSeeHelp);
        EXPECT_EQ(Listing(out), std::vector<std::string>{});
    }
}
