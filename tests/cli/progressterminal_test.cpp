// kavrino-batch on a pseudo-terminal: the progress line is drawn in place on a terminal's standard
// error and ends in the summary; without a terminal, or with --no-progress, the output is the plain
// lines exactly; --progress draws it into a file as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// Two photos and, between them, a file that is no JPEG.
struct Photos {
    TempDir dir;
    fs::path out = dir.Path("out");
    std::string a = dir.Path("a.jpg"), bad = dir.Path("bad.jpg"), c = dir.Path("c.jpg");
    // kavrino-batch's failure line: the file, then libjpeg's message and what the file is.
    std::string failure = bad +
                          ": cannot read: Not a JPEG file: starts with 0x6e 0x6f (libjpeg error 53); this file is "
                          "neither a JPEG nor another image format that can be told";
    Photos() {
        fs::create_directories(out);
        MakeJpeg(a, 64, 48, "-quality 90");
        WriteText(bad, "not a jpeg");
        MakeJpeg(c, 48, 64, "-quality 90 -progressive");
    }
    std::string Written(int n) const { return (out / (std::to_string(n) + ".jpg")).string(); }
    std::vector<std::string> Args(const std::vector<std::string>& extra) const {
        std::vector<std::string> args = {KAVRINO_BATCH_EXE, "--out", out.string(), "--size", "32x24"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {a, bad, c});
        return args;
    }
};

const std::regex kSummary("2 written, 1 failed in [0-9]+\\.[0-9] s");

}  // namespace

TEST(ProgressTerminal, LineInPlaceThenSummary) {
    const struct {
        const char* name;
        bool outOnTerminal;
        int columns;
    } cases[] = {
        {"standard output into a file", false, 80},
        {"standard output on the same terminal", true, 80},
        {"a terminal 16 columns wide", false, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Photos photos;
        const std::string outFile = photos.dir.Path("stdout.txt");
        const TerminalRun run = RunOnTerminal(photos.Args({}), c.columns, c.outOnTerminal ? "" : outFile);
        EXPECT_EQ(run.exit, 1);

        // The first thing on the terminal is the line with nothing done yet, redrawn with "\r".
        const std::string first = std::string("\r0/3   0%  0:00 elapsed").substr(0, c.columns);
        EXPECT_EQ(run.terminal.rfind(first, 0), 0u) << run.terminal;
        // No drawn line reaches the last column, where the terminal would wrap it.
        std::string piece;
        for (const char ch : run.terminal + "\n") {
            if (ch != '\r' && ch != '\n') {
                piece += ch;
                continue;
            }
            if (piece.find('%') != std::string::npos) {
                EXPECT_LT(piece.size(), static_cast<std::size_t>(c.columns)) << piece;
            }
            piece.clear();
        }

        // At the end only the plain lines and the summary are left on screen.
        std::vector<std::string> screen = Screen(run.terminal);
        ASSERT_FALSE(screen.empty());
        EXPECT_TRUE(std::regex_match(screen.back(), kSummary)) << screen.back();
        screen.pop_back();
        if (c.outOnTerminal) {
            EXPECT_EQ(screen, (std::vector<std::string>{photos.Written(1), photos.failure, photos.Written(3)}));
        } else {
            EXPECT_EQ(screen, std::vector<std::string>{photos.failure});
            EXPECT_EQ(ReadText(outFile), photos.Written(1) + "\n" + photos.Written(3) + "\n");
        }
    }
}

// --no-progress: the terminal gets exactly what a file would.
TEST(ProgressTerminal, NoProgressIsThePlainOutput) {
    Photos photos;
    TerminalRun run = RunOnTerminal(photos.Args({"--no-progress"}), 80, "");
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.terminal, photos.Written(1) + "\n" + photos.failure + "\n" + photos.Written(3) + "\n");

    run = RunOnTerminal(photos.Args({"--progress", "--no-progress"}), 80, photos.dir.Path("o.txt"));
    EXPECT_EQ(run.terminal, photos.failure + "\n");
}

// Without a terminal the output is what it always was; --progress draws the line all the same.
TEST(ProgressTerminal, WithoutTerminalPlainUnlessAsked) {
    Photos photos;
    const std::string files = ShellQuote(photos.a) + " " + ShellQuote(photos.bad) + " " + ShellQuote(photos.c);
    RunResult r = RunBatch(photos.dir, "--out " + ShellQuote(photos.out) + " --size 32x24 " + files);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, photos.Written(1) + "\n" + photos.Written(3) + "\n");
    EXPECT_EQ(r.err, photos.failure + "\n");

    r = RunBatch(photos.dir, "--out " + ShellQuote(photos.out) + " --size 32x24 --progress " + files);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, photos.Written(1) + "\n" + photos.Written(3) + "\n");
    EXPECT_EQ(r.err.rfind("\r0/3   0%  0:00 elapsed", 0), 0u) << r.err;
    const std::vector<std::string> screen = Screen(r.err);
    ASSERT_EQ(screen.size(), 2u) << r.err;
    EXPECT_EQ(screen[0], photos.failure);
    EXPECT_TRUE(std::regex_match(screen[1], kSummary)) << screen[1];
    EXPECT_EQ(r.err.back(), '\n');
}

namespace {

// The environment of the programs this test runs, put back when it ends.
struct Language {
    explicit Language(const char* locale) { setenv("LC_ALL", locale, 1); }
    ~Language() { setenv("LC_ALL", "C", 1); }
};

}  // namespace

// In Japanese the line is cut to the terminal by the columns its characters take, two for each
// Japanese one, and never inside a character; the summary is Japanese too.
TEST(ProgressTerminal, JapaneseLineFitsByColumns) {
    const Language japanese("ja_JP.UTF-8");
    const struct {
        int columns;
        std::string first;  // the line as first drawn
    } cases[] = {
        {80, "\r0/3   0%  経過 0:00"},
        {13, "\r0/3   0%  経"},  // twelve columns: the Japanese character fits whole
        {12, "\r0/3   0%  "},    // eleven: it does not, and no byte of it is drawn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        Photos photos;
        const TerminalRun run = RunOnTerminal(photos.Args({}), c.columns, photos.dir.Path("stdout.txt"));
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.terminal.rfind(c.first + "\r", 0), 0u) << run.terminal;
        std::string piece;
        for (const char ch : run.terminal + "\n") {
            if (ch != '\r' && ch != '\n') {
                piece += ch;
                continue;
            }
            std::size_t columns = 0;
            EXPECT_TRUE(TerminalColumns(piece, columns)) << "cut inside a character: " << piece;
            if (piece.find('%') != std::string::npos) {
                EXPECT_LT(columns, static_cast<std::size_t>(c.columns)) << piece;
            }
            piece.clear();
        }
        const std::string last = run.terminal.substr(run.terminal.rfind('\r') + 1);
        EXPECT_EQ(last.rfind("2 枚書き出し、1 枚失敗、", 0), 0u) << last;
    }
}
