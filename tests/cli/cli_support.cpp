/*
 * Runs programs for the tests and turns what they wrote into text that can be compared. RunShell
 * catches both streams in files, and RunBatch goes through it with the built program's path in
 * front; RunOnTerminal forks the program onto a pseudo-terminal and collects its raw bytes. Lines,
 * Screen and TerminalColumns only work on text. Both ways of running give -1 as the exit code of a
 * program that a signal ended.
 */
#include "cli_support.h"

#include <sstream>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/processes.h"
#include "tests/support/testfiles.h"

RunResult RunShell(const TempDir& dir, const std::string& command) {
    // The names are fixed, so two runs in the same folder must not overlap.
    const std::string out = dir.Path("stdout.txt"), err = dir.Path("stderr.txt");
    const int status = RunCommand("(" + command + ") >" + ShellQuote(out) + " 2>" + ShellQuote(err));
    RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

bool TerminalColumns(const std::string& text, std::size_t& columns) {
    columns = 0;
    for (std::size_t k = 0; k < text.size();) {
        const auto byte = static_cast<unsigned char>(text[k]);
        // The lead byte alone gives the length, so the text must be valid UTF-8. 写 starts with
        // 0xE5, which makes three bytes and two columns.
        const std::size_t bytes = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        if (k + bytes > text.size()) return false;
        columns += bytes >= 3 ? 2 : 1;
        k += bytes;
    }
    return true;
}

RunResult RunBatch(const TempDir& dir, const std::string& args) {
    return RunShell(dir, ShellQuote(KAVRINO_BATCH_EXE) + " " + args);
}

TerminalRun RunOnTerminal(const std::vector<std::string>& argv, int columns, const std::string& outFile) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    // No output processing, so the test sees the very bytes the program wrote ("\n" stays "\n").
    termios tio{};
    tcgetattr(slave, &tio);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave, TCSANOW, &tio);

    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        const int out = outFile.empty() ? slave : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(slave, 2);
        close(master);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // No search in PATH: argv[0] must be the program's path.
        execv(args[0], args.data());
        // _exit, unlike exit, does not flush the output buffers copied from the parent, which
        // would write their text twice.
        _exit(127);
    }
    // While the parent held its own copy, the read below would never see the end.
    close(slave);
    TerminalRun run;
    // Read until the last holder of the terminal's other end has closed it (EIO on Linux).
    // A watchdog only: a run that hangs fails here instead of holding up the suite.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // The two minutes start anew after each read, so they limit silence and not the whole run.
        if (poll(&p, 1, 120000) <= 0) {
            kill(child, SIGKILL);
            break;
        }
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        run.terminal.append(buf, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> Screen(const std::string& text) {
    std::vector<std::string> rows(1);
    std::size_t column = 0;
    for (const char c : text) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.emplace_back();
            column = 0;
        } else {
            std::string& row = rows.back();
            if (column < row.size())
                row[column] = c;
            else
                row.push_back(c);
            ++column;
        }
    }
    // In a row of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
    // erased.
    for (std::string& row : rows)
        row.erase(row.find_last_not_of(' ') + 1);
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
