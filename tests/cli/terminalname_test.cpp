// Names and lines for a terminal: plain text unchanged, control bytes and bytes that are not UTF-8
// quoted and escaped; bash reads a quoted name back as the name, and GNU ls quotes it the same way.
#include "cli/terminalname.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_support.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

struct NameCase {
    const char* what;
    std::string name;
    std::string quoted;  // TerminalName::Quoted's answer; the name itself when it needs no quoting
};

// Every name here is also a valid file name (no "/", no NUL), for the comparison with ls.
const NameCase kNames[] = {
    {"plain ASCII", "a.jpg", "a.jpg"},
    {"blanks, quotes, a backslash, a dash", "-with space 'q' \"d\" a\\b.jpg", "-with space 'q' \"d\" a\\b.jpg"},
    {"Japanese UTF-8", "写真 一.JPG", "写真 一.JPG"},
    {"a four-byte character and a no-break space", "\xF0\x9F\x93\xB7\xC2\xA0.jpg", "\xF0\x9F\x93\xB7\xC2\xA0.jpg"},
    {"a title and a clear screen", "\x1B]0;x\a\x1B[2J.jpg", "''$'\\033'']0;x'$'\\a\\033''[2J.jpg'"},
    {"a line feed", "a\nb.jpg", "'a'$'\\n''b.jpg'"},
    {"a carriage return", "a\rb.jpg", "'a'$'\\r''b.jpg'"},
    {"a tab", "t\tab.jpg", "'t'$'\\t''ab.jpg'"},
    {"the other letter escapes and an octal one", "\b\v\f\x01.jpg", "''$'\\b\\v\\f\\001''.jpg'"},
    {"DEL", "d\x7F.jpg", "'d'$'\\177''.jpg'"},
    {"C1 NEL written in UTF-8",
     "\xC2\x85"
     "c1.jpg",
     "''$'\\302\\205''c1.jpg'"},
    {"C1 CSI written in UTF-8",
     "x\xC2\x9B"
     "2J",
     "'x'$'\\302\\233''2J'"},
    {"bytes that are no UTF-8", "\xFF\xFE.jpg", "''$'\\377\\376''.jpg'"},
    {"Shift-JIS: only the bytes that are no UTF-8 are escaped", "\x8E\xCA\x90\x5E.jpg", "''$'\\216''\xCA\x90^.jpg'"},
    {"a character cut short", "\xE5\x86.jpg", "''$'\\345\\206''.jpg'"},
    {"a character cut short at the end", "a\xE5", "'a'$'\\345'"},
    {"an overlong slash", "\xC0\xAF", "''$'\\300\\257'"},
    {"a surrogate", "\xED\xA0\x80", "''$'\\355\\240\\200'"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "''$'\\364\\220\\200\\200'"},
    {"Japanese before a line feed", "写真\n.jpg", "'写真'$'\\n''.jpg'"},
    {"a quote in a name that needs quoting", "q'x\t.jpg", "'q'\\''x'$'\\t''.jpg'"},
    {"quotes right beside escapes", "'\n'", "''\\'''$'\\n'\\'''"},
    {"a line feed at the end", "a\n", "'a'$'\\n'"},
    {"a line feed at the start", "\nb", "''$'\\n''b'"},
};

}  // namespace

TEST(TerminalName, QuotesOnlyNamesThatNeedIt) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.what);
        const bool needs = c.quoted != c.name;
        EXPECT_EQ(TerminalName::NeedsQuoting(c.name), needs);
        EXPECT_EQ(TerminalName::Quoted(c.name), c.quoted);
        EXPECT_EQ(TerminalName::InMessage(c.name), needs ? c.quoted : "\"" + c.name + "\"");
        // What is shown needs nothing more, so escaping a whole line again leaves it alone.
        EXPECT_FALSE(TerminalName::NeedsQuoting(c.quoted));
        EXPECT_EQ(TerminalName::Escaped(c.quoted), c.quoted);
    }
}

// Lines whose names were not shown through Quoted, such as the engine's texts with a path inside:
// only the bytes concerned change, each run of them into one $'...'.
TEST(TerminalName, EscapesWhatALineStillHolds) {
    const struct {
        std::string line, shown;
    } cases[] = {
        {"a.jpgの読み込みに失敗しました。 (JPEG エラー #53)", "a.jpgの読み込みに失敗しました。 (JPEG エラー #53)"},
        {"ファイル \"a\nb.jpg\" は開けません。No such file or directory",
         "ファイル \"a$'\\n'b.jpg\" は開けません。No such file or directory"},
        {"\x1B]0;x\a\x1B[2J", "$'\\033']0;x$'\\a\\033'[2J"},
        {"x\r\n", "x$'\\r\\n'"},
        {"\xFF"
         "ok \xC2\x85",
         "$'\\377'ok $'\\302\\205'"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TerminalName::Escaped(c.line), c.shown);
        EXPECT_FALSE(TerminalName::NeedsQuoting(c.shown));
    }
}

// bash reads each quoted name back as the very bytes of the name.
TEST(TerminalName, BashReadsTheQuotedNameBack) {
    TempDir scratch;
    std::string script, expected;
    for (const NameCase& c : kNames) {
        // A name that needs no quoting is shown as it is; bash gets that one through the test's quoting.
        const std::string word = TerminalName::NeedsQuoting(c.name) ? TerminalName::Quoted(c.name) : ShellQuote(c.name);
        script += "printf '%s\\0' " + word + "\n";
        expected += c.name + '\0';
    }
    WriteText(scratch.Path("names.sh"), script);
    const RunResult r = RunShell(scratch, "bash " + ShellQuote(scratch.Path("names.sh")));
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

// The quoted form is the one GNU ls prints in its shell-escape style in a UTF-8 locale, for every
// name that needs quoting (ls also quotes names with blanks and other shell words, which are shown
// here as they are).
TEST(TerminalName, QuotesAsLsDoes) {
    TempDir scratch;
    int k = 0;
    for (const NameCase& c : kNames) {
        if (c.quoted == c.name) continue;
        SCOPED_TRACE(c.what);
        const std::string folder = scratch.Path(std::to_string(k++));
        std::filesystem::create_directory(folder);
        WriteText(folder + "/" + c.name, "");
        const RunResult r = RunShell(scratch, "LC_ALL=C.UTF-8 ls --quoting-style=shell-escape " + ShellQuote(folder));
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, c.quoted + "\n");
    }
}
