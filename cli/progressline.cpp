#include "cli/progressline.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "cli/localized.h"
#include "cli/terminalname.h"

namespace {

using localized::Format;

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

// The columns a line of our own text takes on a terminal: a character of the East Asian wide
// ranges (the Japanese words) takes two, every other one. The line holds only the program's own
// words and numbers, always valid UTF-8, so the ranges of wide characters that they can hold suffice.
bool Wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

// The character that starts at text[at], and how many bytes it takes.
char32_t Decode(const std::string& text, std::size_t at, std::size_t& bytes) {
    const auto byte = static_cast<unsigned char>(text[at]);
    bytes = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    if (at + bytes > text.size()) bytes = text.size() - at;
    char32_t c = bytes == 1 ? byte : byte & (0x3F >> (bytes - 1));
    for (std::size_t k = 1; k < bytes; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return c;
}

std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    for (std::size_t at = 0, bytes = 0; at < text.size(); at += bytes)
        columns += Wide(Decode(text, at, bytes)) ? 2 : 1;
    return columns;
}

// text cut to at most `columns` columns, never inside a character.
std::string CutToColumns(const std::string& text, std::size_t columns) {
    std::size_t used = 0, at = 0;
    for (std::size_t bytes = 0; at < text.size(); at += bytes) {
        const std::size_t width = Wide(Decode(text, at, bytes)) ? 2 : 1;
        if (used + width > columns) break;
        used += width;
    }
    return text.substr(0, at);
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
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    if (abandoned_) return;
    if (setup_.shown && (setup_.outOnSameTerminal || !warning.empty() || !note.empty())) Clear();
    if (!warning.empty()) {
        err_ << TerminalName::Escaped(warning) + '\n' << std::flush;  // one write even on an unbuffered stream
        ++damaged_;
    }
    errno = 0;
    out_ << (setup_.outIsTerminal ? TerminalName::Quoted(path) : path) << '\n' << std::flush;
    if (!out_ && outError_ == 0) outError_ = errno != 0 ? errno : EIO;
    // The notes follow their path: they say how that file was written. Each is a line of its own
    // (the names in them are quoted, so a line break separates notes only).
    if (!note.empty()) {
        std::string lines;
        for (std::size_t at = 0; at <= note.size();) {
            const std::size_t end = std::min(note.find('\n', at), note.size());
            lines += TerminalName::Escaped(note.substr(at, end - at)) + '\n';
            at = end + 1;
        }
        err_ << lines << std::flush;
    }
    ++written_;
    Advance();
}

void ProgressLine::Failed(const std::string& message) {
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    if (abandoned_) return;
    Report(message);
    ++failed_;
    Advance();
}

void ProgressLine::Skipped(const std::string& message) {
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    if (abandoned_) return;
    Report(message);
    ++skipped_;
    Advance();
}

void ProgressLine::Report(const std::string& message) {
    if (setup_.shown) Clear();
    err_ << TerminalName::Escaped(message) + '\n' << std::flush;  // one write even on an unbuffered stream
}

void ProgressLine::Finish() {
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    if (abandoned_) return;
    if (!setup_.shown) return;
    const double seconds = clock_() - start_;
    // The decimal point is the C locale's in every language (localized::SetUp).
    char tenths[32];
    std::snprintf(tenths, sizeof tenths, "%.1f", seconds);
    const std::string time = seconds < 60 ? Format(_("%s s"), {tenths}) : ClockText(seconds);
    std::string summary = Format(_("%s written"), {std::to_string(written_)});
    if (damaged_ > 0) summary += Format(_(" (%s damaged)"), {std::to_string(damaged_)});
    if (skipped_ > 0) summary += Format(_(", %s skipped (exist)"), {std::to_string(skipped_)});
    summary += Format(_(", %1$s failed in %2$s"), {std::to_string(failed_), time});
    err_ << '\r' << summary;
    const std::size_t columns = Columns(summary);
    if (onScreen_ && drawn_ > columns) err_ << std::string(drawn_ - columns, ' ');
    err_ << '\n' << std::flush;
    onScreen_ = false;
    drawn_ = 0;
}

void ProgressLine::Abandon() {
    // A second is far more than any write of ours takes, unless its reader has stopped reading;
    // the line end then goes out all the same and the program ends.
    std::unique_lock<std::timed_mutex> lock(mutex_, std::chrono::seconds(1));
    if (abandoned_) return;
    if (lock.owns_lock()) abandoned_ = true;
    if (setup_.shown) err_ << '\n' << std::flush;
}

void ProgressLine::Advance() {
    if (!setup_.shown) return;
    const double now = clock_();
    lastDone_ = now - start_;
    if (!onScreen_ || now - lastDraw_ >= kRedrawSeconds) Draw(now);
}

void ProgressLine::Refresh() {
    const std::lock_guard<std::timed_mutex> lock(mutex_);
    if (abandoned_) return;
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
    if (columns > 1) line = CutToColumns(line, columns - 1);
    return line;
}

void ProgressLine::Draw(double now) {
    const std::string line = Fitted(now);
    err_ << '\r' << line;
    const std::size_t columns = Columns(line);
    if (onScreen_ && drawn_ > columns) err_ << std::string(drawn_ - columns, ' ');
    err_ << std::flush;
    drawn_ = columns;  // the padding blanked the rest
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
    std::string line = count + "/" + all + " " + percentText + "  " + Format(_("%s elapsed"), {ClockText(elapsed)});
    if (done > 0 && done < total_) {
        const double pace = lastDone_ / static_cast<double>(done);
        const double left = pace * static_cast<double>(total_ - done) - (elapsed - lastDone_);
        line += Format(_(", %s left"), {ClockText(left)});
    }
    return line;
}
