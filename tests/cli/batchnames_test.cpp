// kavrino-batch and file names that a terminal would act on (an ESC sequence that retitles and
// clears it, a line break, a carriage return, a byte that is no UTF-8): each failure and warning is
// one line on standard error with the names quoted and no control byte left, standard output keeps
// the written paths byte for byte, and an --out or --prefix with a line break is a usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// The C0 and DEL bytes of text, other than the line ends allowed. (A raw C1 byte would also be
// no UTF-8; the expected lines show how those are escaped.)
std::string ControlBytes(const std::string& text, const std::string& allowed) {
    std::string found;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 || b == 0x7F) && allowed.find(c) == std::string::npos) found += c;
    }
    return found;
}

// A folder of sources with hostile names, given partly on the command line and partly in a
// NUL-ended list: a file that is no JPEG named with a title sequence and a clear screen, a missing
// file whose name holds a line break, a good photo whose name holds a colour sequence and a line
// break, and a photo cut off half-way whose name holds a carriage return and a CSI, the C1 control,
// both in UTF-8 and as the lone byte that is no UTF-8.
struct HostileNames {
    TempDir scratch;
    const std::string in = scratch.Path("in"), out = scratch.Path("out");
    const std::string title = in + "/\x1B]0;x\a\x1B[2J.jpg";
    const std::string missing = in + "/a\nb.jpg";
    const std::string good = in + "/good\x1B[31m\n.jpg";
    const std::string cut = in +
                            "/cut\r\xC2\x9B"
                            "2J\x9B.jpg";
    const std::string list = scratch.Path("list");

    HostileNames() {
        fs::create_directories(in);
        fs::create_directories(out);
        WriteText(title, "not a jpeg");
        MakeJpeg(good, 40, 30);
        const std::string whole = MakeJpeg(scratch.Path("whole.jpg"), 64, 160);
        std::vector<uint8_t> bytes = ReadBytes(whole);
        bytes.resize(bytes.size() / 2);
        WriteBytes(cut, bytes);
        WriteText(list, missing + '\0' + good + '\0' + cut + '\0');
    }
    std::vector<std::string> Args() const {
        return {KAVRINO_BATCH_EXE, "--out", out, "--size", "16x16", title, "-0", "--files-from", list};
    }
    std::string Written() const { return out + "/3.jpg\n" + out + "/4.jpg\n"; }
    // The three lines on standard error: the whole of the first two, the start of the third.
    std::vector<std::string> Expected() const {
        return {"'" + in +
                    "/'$'\\033'']0;x'$'\\a\\033''[2J.jpg': cannot read: Not a JPEG file: starts with 0x6e 0x6f "
                    "(libjpeg error 53); this file is neither a JPEG nor another image format that can be told",
                // The file is named once, quoted.
                "'" + in + "/a'$'\\n''b.jpg': cannot read: No such file or directory",
                "'" + in + "/cut'$'\\r\\302\\233''2J'$'\\233''.jpg': damaged: "};
    }
};

}  // namespace

// Without a terminal: exactly one line per failure and per damaged source, each as expected, no
// control byte but the line ends, and the written paths on standard output byte for byte.
TEST(KavrinoBatchNames, EachMessageIsOneLineWithTheNamesQuoted) {
    HostileNames names;
    ASSERT_EQ(names.in.find_first_of("'\\\"\x1B\n"), std::string::npos) << "the test's folder needs quoting itself";
    const ChildEnd end =
        RunProgram(names.Args(), {}, names.scratch.Path("stdout.txt"), names.scratch.Path("stderr.txt"));
    ASSERT_TRUE(end.exited) << end.Describe();
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(ReadText(names.scratch.Path("stdout.txt")), names.Written());
    const std::string err = ReadText(names.scratch.Path("stderr.txt"));
    EXPECT_EQ(ControlBytes(err, "\n"), "") << err;
    const std::vector<std::string> lines = Lines(err);
    const std::vector<std::string> expected = names.Expected();
    ASSERT_EQ(lines.size(), expected.size()) << err;
    EXPECT_EQ(lines[0], expected[0]);
    EXPECT_EQ(lines[1], expected[1]);
    EXPECT_EQ(lines[2].rfind(expected[2], 0), 0u) << lines[2];
    EXPECT_EQ(Listing(names.out), (std::vector<std::string>{"3.jpg", "4.jpg"}));
}

// On a terminal, with the progress line drawn: nothing but "\r" and "\n" reaches it, and the screen
// shows the same lines, then the summary.
TEST(KavrinoBatchNames, NothingReachesTheTerminalAsAControl) {
    HostileNames names;
    const TerminalRun run = RunOnTerminal(names.Args(), 80, names.scratch.Path("stdout.txt"));
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(ReadText(names.scratch.Path("stdout.txt")), names.Written());
    EXPECT_EQ(ControlBytes(run.terminal, "\r\n"), "") << run.terminal;
    const std::vector<std::string> screen = Screen(run.terminal);
    const std::vector<std::string> expected = names.Expected();
    ASSERT_EQ(screen.size(), expected.size() + 1) << run.terminal;
    EXPECT_EQ(screen[0], expected[0]);
    EXPECT_EQ(screen[1], expected[1]);
    EXPECT_EQ(screen[2].rfind(expected[2], 0), 0u) << screen[2];
    EXPECT_EQ(screen[3].rfind("2 written (1 damaged), 2 failed in ", 0), 0u) << screen[3];
}

// An output folder whose name holds ESC is allowed: its written path is printed byte for byte, and
// an output that cannot be written is named once, quoted, with the ESC escaped.
TEST(KavrinoBatchNames, AnOutputFolderWithAnEscape) {
    TempDir scratch;
    const std::string out = scratch.Path("o\x1Bx");
    fs::create_directories(out + "/1.jpg");  // a folder where the first output goes
    const std::string photo = MakeJpeg(scratch.Path("p.jpg"), 40, 30);
    const ChildEnd end = RunProgram({KAVRINO_BATCH_EXE, "--out", out, "--size", "8x8", photo, photo}, {},
                                    scratch.Path("stdout.txt"), scratch.Path("stderr.txt"));
    ASSERT_TRUE(end.exited) << end.Describe();
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(ReadText(scratch.Path("stdout.txt")), out + "/2.jpg\n");
    EXPECT_EQ(ReadText(scratch.Path("stderr.txt")),
              "'" + scratch.Dir() + "/o'$'\\033''x/1.jpg': cannot write: Is a directory\n");
}

// Usage errors: an --out or --prefix with a line break could not be printed one path per line, so
// it is refused; names and words in the other errors are quoted. Each is status 2, one message
// line and the pointer to --help (none for a list that cannot be read), and nothing is written.
TEST(KavrinoBatchNames, UsageErrorsStayOneLine) {
    TempDir scratch;
    const std::string out = scratch.Path("out"), broken = scratch.Path("o\nx");
    fs::create_directories(out);
    fs::create_directories(broken);
    const std::string photo = MakeJpeg(scratch.Path("p.jpg"), 40, 30);
    const std::string d = scratch.Dir();
    const std::string help = "\n(see kavrino-batch --help)\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--out", broken, photo},
         "kavrino-batch: --out must be a folder without a line break (each written path is printed as one line), "
         "not '" +
             d + "/o'$'\\n''x'" + help},
        {{"--out=" + d + "/o\rx", photo},
         "kavrino-batch: --out must be a folder without a line break (each written path is printed as one line), "
         "not '" +
             d + "/o'$'\\r''x'" + help},
        {{"--out", out, "--prefix", "p\n", photo},
         "kavrino-batch: --prefix must be text without a line break (each written path is printed as one line), "
         "not 'p'$'\\n'" +
             help},
        {{"--out", out, "--prefix=\r\n", photo},
         "kavrino-batch: --prefix must be text without a line break (each written path is printed as one line), "
         "not ''$'\\r\\n'" +
             help},
        {{"--out", out, "--files-from", d + "/\x1B[2J\n"},
         "kavrino-batch: cannot read the file list '" + d + "/'$'\\033''[2J'$'\\n': No such file or directory" + help},
        {{"--out", out, "--\x1B]0;x\a"}, "kavrino-batch: unknown option '--'$'\\033'']0;x'$'\\a'" + help},
        {{"--out", out, "--quality", "9\x1B[2J", photo},
         "kavrino-batch: --quality must be from 1 to 100, not '9'$'\\033''[2J'" + help},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {KAVRINO_BATCH_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.err);
        const ChildEnd end = RunProgram(argv, {}, scratch.Path("stdout.txt"), scratch.Path("stderr.txt"));
        ASSERT_TRUE(end.exited) << end.Describe();
        EXPECT_EQ(end.code, 2);
        EXPECT_EQ(ReadText(scratch.Path("stdout.txt")), "");
        EXPECT_EQ(ReadText(scratch.Path("stderr.txt")), c.err);
        EXPECT_TRUE(Listing(out).empty());
        EXPECT_TRUE(Listing(broken).empty());
    }
}
