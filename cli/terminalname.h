#pragma once

#include <string>
#include <string_view>

// How kavrino-batch shows file names, and the messages that carry them, on standard error, which
// is usually a terminal: a name may hold bytes that a terminal acts on (ESC sequences that retitle
// or clear it, a line break that splits the one line a failure promises), so such bytes never
// reach it raw. Names without them are shown exactly as they are. Standard output, which scripts
// read, keeps its paths byte for byte and does not come here.
//
// The bytes concerned are the control characters (C0, DEL, and C1 written in UTF-8) and every
// byte that is not part of valid UTF-8 (overlong forms, surrogates, beyond U+10FFFF, cut short).
// They are written as in the shell's $'...' form: \a \b \t \n \v \f \r, or three octal digits.
class TerminalName {
public:
    // True when text holds a byte that must not reach a terminal raw.
    static bool NeedsQuoting(std::string_view text);

    // The name as it is when it needs no quoting; otherwise the whole name in '...', each run of
    // such bytes as a $'...' escape between the quoted parts and a quote inside as '\'', so that a
    // shell reads it back as the name: "a\nb.jpg" gives 'a'$'\n''b.jpg'. This is the form GNU ls
    // calls shell-escape, and tests/cli/terminalname_test.cpp compares it with ls.
    static std::string Quoted(std::string_view name);

    // A name inside a message: in double quotes, as the messages have always shown names, when it
    // needs no quoting; otherwise Quoted, whose own quotes show where it begins and ends.
    static std::string InMessage(std::string_view name);

    // A line for a terminal: each run of such bytes as a $'...' escape, everything else unchanged.
    // The writers of standard error pass every line through it, which also covers names that the
    // engine's texts embed (a file that cannot be opened, an output that is another photo's source).
    // Quoted and InMessage give text that it leaves unchanged.
    static std::string Escaped(std::string_view text);
};
