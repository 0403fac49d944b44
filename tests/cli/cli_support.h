#pragma once

// The kavrino-batch tests' own helpers: the built programs run through the shell or on a
// pseudo-terminal, and what a terminal shows. Folders, files, quoting and JPEGs come from
// tests/support (tempdir.h, testfiles.h, processes.h, jpegoracle.h).

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

struct RunResult {
    int exit;
    std::string out, err;
};

// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// Runs a shell command line with its standard output and error caught in files of dir.
RunResult RunShell(const TempDir& dir, const std::string& command);
// Runs the built kavrino-batch with the arguments, already quoted for the shell.
RunResult RunBatch(const TempDir& dir, const std::string& args);

struct TerminalRun {
    int exit = -1;
    std::string terminal;  // every byte the program wrote to the terminal, untranslated
};

// Runs argv with its standard error on a new pseudo-terminal of the given columns, and its
// standard output on the same terminal or, when outFile is not empty, into that file.
TerminalRun RunOnTerminal(const std::vector<std::string>& argv, int columns, const std::string& outFile);

// The columns text takes on a terminal, counting two for each character of three or more UTF-8
// bytes (the Japanese ones); false when the text ends inside a character.
bool TerminalColumns(const std::string& text, std::size_t& columns);

// The rows that a terminal would show after receiving text: "\r" returns to the row's start and
// later bytes overwrite earlier ones; trailing blanks are dropped, and so is a last empty row.
std::vector<std::string> Screen(const std::string& text);
