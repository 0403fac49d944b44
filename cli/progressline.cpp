#include "cli/progressline.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "cli/terminalname.h"

namespace {

// Redrawing on every file of a fast batch would cost more terminal output than the work shows.
constexpr double kRedrawSeconds = 0.1;

// 0:07, 12:34, 1:02:03.
std::string ClockText(double seconds) {
    const long long s = seconds < 0 ? 0 : static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, std::ostream& err, std::size_t total, Setup setup, Clock clock)
    : out_(out), err_(err), total_(total), setup_(setup), clock_(std::move(clock)), start_(clock_()) {
    // Drawn at once, so that a slow first photo does not leave the user looking at nothing.
    if (setup_.shown) Draw(start_);
}

double ProgressLine::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ProgressLine::Written(const std::string& path, const std::string& warning, const std::string& note) {
    if (setup_.shown && (setup_.outOnSameTerminal || !warning.empty() || !note.empty())) Clear();
    if (!warning.empty()) {
        err_ << TerminalName::Escaped(warning) + '\n' << std::flush;  // one write even on an unbuffered stream
        ++damaged_;
    }
    errno = 0;
    out_ << path << '\n' << std::flush;
    if (!out_ && outError_ == 0) outError_ = errno != 0 ? errno : EIO;
    // The note follows its path: it says how that file was written.
    if (!note.empty()) err_ << TerminalName::Escaped(note) + '\n' << std::flush;
    ++written_;
    Advance();
}

void ProgressLine::Failed(const std::string& message) {
    Report(message);
    ++failed_;
    Advance();
}

void ProgressLine::Skipped(const std::string& message) {
    Report(message);
    ++skipped_;
    Advance();
}

void ProgressLine::Report(const std::string& message) {
    if (setup_.shown) Clear();
    err_ << TerminalName::Escaped(message) + '\n' << std::flush;  // one write even on an unbuffered stream
}

void ProgressLine::Finish() {
    if (!setup_.shown) return;
    const double seconds = clock_() - start_;
    char time[32];
    if (seconds < 60)
        std::snprintf(time, sizeof time, "%.1f s", seconds);
    else
        std::snprintf(time, sizeof time, "%s", ClockText(seconds).c_str());
    const std::string damaged = damaged_ > 0 ? " (" + std::to_string(damaged_) + " damaged)" : "";
    const std::string skipped = skipped_ > 0 ? ", " + std::to_string(skipped_) + " skipped (exist)" : "";
    const std::string summary = std::to_string(written_) + " written" + damaged + skipped + ", " +
                                std::to_string(failed_) + " failed in " + time;
    err_ << '\r' << summary;
    if (onScreen_ && drawn_ > summary.size()) err_ << std::string(drawn_ - summary.size(), ' ');
    err_ << '\n' << std::flush;
    onScreen_ = false;
    drawn_ = 0;
}

void ProgressLine::Advance() {
    if (!setup_.shown) return;
    const double now = clock_();
    lastDone_ = now - start_;
    if (!onScreen_ || now - lastDraw_ >= kRedrawSeconds) Draw(now);
}

void ProgressLine::Refresh() {
    if (!setup_.shown || !onScreen_) return;
    const double now = clock_();
    if (now - lastDraw_ < kRedrawSeconds) return;
    if (Fitted(now) != shown_) Draw(now);
}

// The line cut to the terminal: kept off the last column, where the terminal would wrap and "\r"
// would return to the wrong row.
std::string ProgressLine::Fitted(double now) const {
    std::string line = Line(now);
    const std::size_t columns = setup_.columns ? setup_.columns() : 0;
    if (columns > 1 && line.size() > columns - 1) line.resize(columns - 1);
    return line;
}

void ProgressLine::Draw(double now) {
    const std::string line = Fitted(now);
    err_ << '\r' << line;
    if (onScreen_ && drawn_ > line.size()) err_ << std::string(drawn_ - line.size(), ' ');
    err_ << std::flush;
    drawn_ = line.size();  // the padding blanked the rest
    onScreen_ = true;
    lastDraw_ = now;
    shown_ = line;
}

void ProgressLine::Clear() {
    if (!onScreen_) return;
    err_ << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
    onScreen_ = false;
    drawn_ = 0;
}

// " 37/150  24%  0:12 elapsed, 0:31 left", the count padded to the width of the total so the line
// does not jump as it grows. The time left is the files still to do at the pace of those done so
// far, counted down from the last file done (and no lower than 0:00 while a slow one goes on).
std::string ProgressLine::Line(double now) const {
    const std::size_t done = written_ + failed_ + skipped_;
    const std::string all = std::to_string(total_);
    std::string count = std::to_string(done);
    if (count.size() < all.size()) count.insert(0, all.size() - count.size(), ' ');
    const std::size_t percent = total_ == 0 ? 100 : done * 100 / total_;
    std::string percentText = std::to_string(percent) + "%";
    if (percentText.size() < 4) percentText.insert(0, 4 - percentText.size(), ' ');
    const double elapsed = now - start_;
    std::string line = count + "/" + all + " " + percentText + "  " + ClockText(elapsed) + " elapsed";
    if (done > 0 && done < total_) {
        const double pace = lastDone_ / static_cast<double>(done);
        const double left = pace * static_cast<double>(total_ - done) - (elapsed - lastDone_);
        line += ", " + ClockText(left) + " left";
    }
    return line;
}
