#pragma once

// Helpers for the kavrino-batch tests: temporary folders, small JPEGs made by cjpeg, and the
// built programs run through the shell or on a pseudo-terminal.

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct Dir {
    fs::path path;
    Dir();
    ~Dir();
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
};

// The text in single quotes for the shell.
std::string Quote(const std::string& s);
std::string ReadText(const fs::path& p);
void WriteText(const fs::path& p, const std::string& text);
// Names in a folder, sorted.
std::vector<std::string> Listing(const fs::path& folder);

// A small photo-like JPEG written by cjpeg.
void MakeJpeg(const fs::path& path, int w, int h, const std::string& options);

struct RunResult {
    int exit;
    std::string out, err;
};

// Runs a shell command line with its standard output and error caught in files of dir.
RunResult RunShell(const Dir& dir, const std::string& command);
// Runs the built kavrino-batch with the arguments, already quoted for the shell.
RunResult RunBatch(const Dir& dir, const std::string& args);

struct TerminalRun {
    int exit = -1;
    std::string terminal;  // every byte the program wrote to the terminal, untranslated
};

// Runs argv with its standard error on a new pseudo-terminal of the given columns, and its
// standard output on the same terminal or, when outFile is not empty, into that file.
TerminalRun RunOnTerminal(const std::vector<std::string>& argv, int columns, const std::string& outFile);

// The rows that a terminal would show after receiving text: "\r" returns to the row's start and
// later bytes overwrite earlier ones; trailing blanks are dropped, and so is a last empty row.
std::vector<std::string> Screen(const std::string& text);
