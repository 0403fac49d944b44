#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

// What a batch run tells its user: each written path on out, each failure on err, and, when shown,
// one line at the bottom of err that is redrawn in place (files done of all, percentage, time taken,
// time left) and replaced at the end by a summary such as "150 written, 2 failed in 6.1 s", or
// "150 written (2 damaged), 1 failed in 6.1 s" when some written files had damaged sources, and
// "148 written, 2 skipped (exist), 0 failed in 6.1 s" when outputs that existed were kept.
// Hidden, the output is exactly the plain lines, as scripts and logs expect.
// Paths on out stay byte for byte; every line on err passes through TerminalName::Escaped, so
// that it stays one line and no byte of it reaches a terminal as a control.
// The run calls Written or Failed once per finished file, from one thread at a time.
class ProgressLine {
public:
    struct Setup {
        bool shown = false;
        bool outOnSameTerminal = false;  // out's lines appear on err's terminal, so the line moves out of their way
        // The terminal's columns, asked at every draw because a window can be resized during a long
        // run; empty, or 0, when unknown.
        std::function<std::size_t()> columns;
        // out is a terminal, whether or not the line is shown: written paths are quoted there as
        // err's names are (TerminalName::Quoted, as ls quotes on a terminal), and stay raw bytes,
        // one a line, into a pipe or a file, where scripts read them.
        bool outIsTerminal = false;
    };
    // Seconds on a clock that never goes back; tests give their own.
    using Clock = std::function<double()>;

    ProgressLine(std::ostream& out, std::ostream& err, std::size_t total, Setup setup, Clock clock = SteadySeconds);

    // warning, when not empty, is a line for err about the written file (a damaged source),
    // and note lines that are no warning (the quality that --max-bytes chose, a source of several
    // pictures), separated by line breaks.
    void Written(const std::string& path, const std::string& warning = {}, const std::string& note = {});
    void Failed(const std::string& message);  // one line, given without its newline
    // A file not converted because its output exists (--no-clobber): message goes to err as
    // Failed's does, and the summary counts it apart ("2 skipped (exist)").
    void Skipped(const std::string& message);
    // Redraws the line when the times it shows have changed since it was drawn, so that they
    // keep moving while one long photo converts. The run calls it while it waits for a photo,
    // as often as it likes: the line is drawn only when its text changes, about once a second.
    void Refresh();
    // Replaces the line by the summary; nothing when hidden.
    void Finish();
    // Ends the line where it stands, with a line end when it is shown, and writes nothing more
    // to either stream: the program is ending by a signal. Safe from another thread than the
    // run's: every call takes the one lock.
    void Abandon();
    // The errno of the first write to out that failed (a full disk, a closed pipe with SIGPIPE
    // ignored), or 0: the written paths were then lost, which the run must not pass over.
    int OutError() const {
        const std::lock_guard<std::timed_mutex> lock(mutex_);
        return outError_;
    }

    static double SteadySeconds();

private:
    void Report(const std::string& message);
    void Advance();
    void Draw(double now);
    void Clear();
    std::string Line(double now) const;
    std::string Fitted(double now) const;

    std::ostream& out_;
    std::ostream& err_;
    const std::size_t total_;
    const Setup setup_;
    const Clock clock_;
    const double start_;
    double lastDraw_ = 0;
    double lastDone_ = 0;  // seconds from the start to the last file done
    std::string shown_;    // the line as drawn, to tell whether a refresh would change it
    std::size_t written_ = 0;
    std::size_t damaged_ = 0;  // written, with a warning
    std::size_t failed_ = 0;
    std::size_t skipped_ = 0;
    std::size_t drawn_ = 0;  // columns of the line on screen
    bool onScreen_ = false;
    int outError_ = 0;
    // Taken by every public call, so that Abandon, from the thread that takes signals, finds no
    // write half-done and leaves none after it. Timed: a write blocked on a reader that has
    // stopped must not keep a signal from ending the program.
    mutable std::timed_mutex mutex_;
    bool abandoned_ = false;
};
