#include "platform/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/pendingfiles.h"
#include "platform/intconv.h"

namespace {

// One line of the file, with its line ending kept so that untouched lines stay byte-exact.
struct Line {
    std::string text;
    std::string ending;
};

std::vector<Line> SplitLines(const std::string& data) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t nl = data.find('\n', start);
        if (nl == std::string::npos) {
            // The last line without a line feed: a carriage return that ends the file still ends
            // the line, so that its value reads alike before and after a write adds a line after it.
            std::size_t end = data.size();
            if (end > start && data[end - 1] == '\r') --end;
            lines.push_back({data.substr(start, end - start), data.substr(end)});
            break;
        }
        std::size_t end = nl;
        if (end > start && data[end - 1] == '\r') --end;
        lines.push_back({data.substr(start, end - start), data.substr(end, nl + 1 - end)});
        start = nl + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// The line without a leading byte-order mark (only the first line can have one).
std::string_view Content(const std::vector<Line>& lines, std::size_t index) {
    std::string_view text = lines[index].text;
    if (index == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

// The section name when the line is a section line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// Index of the first line of the first section named `section`, or nothing.
std::optional<std::size_t> FindSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(Content(lines, i));
        if (name && SameName(*name, section)) return i;
    }
    return std::nullopt;
}

// Index of the key's line within the section starting at `header`, or nothing; `end` receives
// the index after the section's last non-blank line.
std::optional<std::size_t> FindKey(const std::vector<Line>& lines, std::size_t header, std::string_view key,
                                   std::size_t* end) {
    std::size_t last = header + 1;
    for (std::size_t i = header + 1; i < lines.size(); ++i) {
        const std::string_view text = Content(lines, i);
        if (SectionName(text)) break;
        if (!Trim(text).empty()) last = i + 1;
        const std::size_t eq = text.find('=');
        if (eq != std::string_view::npos && SameName(Trim(text.substr(0, eq)), key)) {
            if (end) *end = last;
            return i;
        }
    }
    if (end) *end = last;
    return std::nullopt;
}

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now, so that a late write error shows; true when the close succeeded.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// What lies at the file's path, read without following a link and without waiting on a pipe.
struct Existing {
    enum Kind { Missing, Regular, Unusable } kind = Missing;
    std::string data;
    mode_t mode = 0;  // permission bits of a regular file
};

// `name` in the folder `folder` (AT_FDCWD with a whole path). `access` is O_RDONLY for a read,
// O_RDWR before a replacement, so that a file we may not write is refused as it always was.
// Anything but a regular file of at most kIniFileLimit bytes is unusable: O_NOFOLLOW refuses a
// link (dangling or not), O_NONBLOCK keeps a named pipe from waiting for a writer, and fstat
// tells the rest apart on the descriptor itself, so nothing can be swapped in between.
Existing ReadExisting(int folder, const char* name, int access) {
    const int fd = ::openat(folder, name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {errno == ENOENT ? Existing::Missing : Existing::Unusable, {}, 0};
    Descriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::size_t>(info.st_size) > kIniFileLimit)
        return {Existing::Unusable, {}, 0};
    // Read to the end, not to the size seen by fstat, but never past the limit.
    std::string data(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t filled = 0;
    while (true) {
        if (filled == data.size()) {
            if (data.size() > kIniFileLimit) return {Existing::Unusable, {}, 0};
            data.resize(std::min(data.size() * 2, kIniFileLimit + 1));
        }
        const ssize_t got = ::read(fd, data.data() + filled, data.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {Existing::Unusable, {}, 0};
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    data.resize(filled);
    return {Existing::Regular, std::move(data), info.st_mode & 0777};
}

// The path's folder and last name as bytes; the folder is "." for a bare name.
struct PathParts {
    QByteArray folder;
    QByteArray name;
};

PathParts Split(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    const qsizetype slash = bytes.lastIndexOf('/');
    if (slash < 0) return {QByteArrayLiteral("."), bytes};
    return {slash == 0 ? QByteArrayLiteral("/") : bytes.left(slash), bytes.mid(slash + 1)};
}

// Writes all of `data`; false on any error or short write (a full disk, the file-size limit).
bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Before a line is added after it: a line that ends the file without a line feed (with nothing,
// or a carriage return alone) gets one.
void EndWithLineFeed(Line& line) {
    if (line.ending.empty() || line.ending.back() != '\n') line.ending.push_back('\n');
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Private-profile reads drop one pair of matching quotes, double or single, around a value.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The value as written: unchanged, unless a read would not give it back (blanks at either end
// are trimmed, a pair of surrounding quotes dropped); then it goes inside one more pair of
// double quotes, which the read drops again. Must agree with ReadString's Trim and Unquote.
std::string Quoted(const std::string& value) {
    const std::string_view read = Unquote(Trim(value));
    if (read.size() == value.size()) return value;
    return '"' + value + '"';
}

// Cuts to the read limit without leaving half of a UTF-8 character at the end.
std::string CutToLimit(std::string value) {
    if (value.size() <= kIniReadLimit) return value;
    value.resize(kIniReadLimit);
    std::size_t lead = value.size();
    while (lead > 0 && (static_cast<unsigned char>(value[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const auto c = static_cast<unsigned char>(value[lead - 1]);
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (value.size() - (lead - 1) < need) value.resize(lead - 1);
    }
    return value;
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
    const Existing file = ReadExisting(AT_FDCWD, QFile::encodeName(path_).constData(), O_RDONLY);
    if (file.kind != Existing::Regular) return fallback;
    const std::vector<Line> lines = SplitLines(file.data);
    const auto header = FindSection(lines, section);
    if (!header) return fallback;
    const auto at = FindKey(lines, *header, key, nullptr);
    if (!at) return fallback;
    const std::string_view text = Content(lines, *at);
    return CutToLimit(std::string(Unquote(Trim(text.substr(text.find('=') + 1)))));
}

std::int32_t TIniFile::ReadInt32(const std::string& section, const std::string& key, std::int32_t fallback) const {
    return ParseInt32(ReadString(section, key, "")).value_or(fallback);
}

void TIniFile::CheckStorable(const std::string& section, const std::string& key, const std::string& value) const {
    // A line break would make lines of its own, which read back as other entries.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) throw IniLineBreakError(path_);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    CheckStorable(section, key, value);  // before anything is touched

    // The folder is opened once, so that the old file, the temporary and the rename all lie in
    // the same folder even if its path changes meanwhile.
    const PathParts parts = Split(path_);
    const int folderFd = ::open(parts.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0 || parts.name.isEmpty()) {
        if (folderFd >= 0) ::close(folderFd);
        throw IniWriteError(path_);
    }
    const Descriptor folder(folderFd);
    const Existing existing = ReadExisting(folder.Get(), parts.name.constData(), O_RDWR);
    if (existing.kind == Existing::Unusable) throw IniWriteError(path_);

    std::vector<Line> lines = SplitLines(existing.data);
    const std::string entry = key + "=" + Quoted(value);
    const auto header = FindSection(lines, section);
    if (!header) {
        if (!lines.empty()) EndWithLineFeed(lines.back());
        lines.push_back({"[" + section + "]", "\n"});
        lines.push_back({entry, "\n"});
    } else {
        std::size_t end = 0;
        if (const auto at = FindKey(lines, *header, key, &end)) {
            lines[*at].text = entry;
        } else {
            // A new key goes after the section's last entry, ending its line like its neighbours.
            EndWithLineFeed(lines[end - 1]);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), Line{entry, lines[end - 1].ending});
        }
    }

    std::string data;
    for (const Line& line : lines)
        data += line.text + line.ending;
    // Never a file that the next read would refuse as too large.
    if (data.size() > kIniFileLimit) throw IniWriteError(path_);

    // A new file gets 0666 less the file-creation mask, as any new file; a replaced one keeps
    // its permissions, and its temporary is private until they are set.
    // The temporary file is one of the process's pending files (files/pendingfiles.h), so that a
    // signal that ends the program meanwhile removes it as it removes an output's.
    PendingFiles& pending = PendingFiles::Instance();
    std::string temp;
    const bool replacing = existing.kind == Existing::Regular;
    Descriptor file(pending.Create(folder.Get(), temp, replacing ? 0600 : 0666));
    if (file.Get() < 0) throw IniWriteError(path_);
    bool ok = WriteAll(file.Get(), data) && (!replacing || ::fchmod(file.Get(), existing.mode) == 0) &&
              ::fsync(file.Get()) == 0;
    ok = file.Close() && ok;
    // The rename replaces whatever name stands at the path, a link included, and never what a
    // link points at.
    ok = ok && pending.Commit(folder.Get(), temp, parts.name.toStdString());
    if (!ok) {
        pending.Discard(folder.Get(), temp);
        throw IniWriteError(path_);
    }
    // The rename itself on disk too, so that the write is there when the call returns.
    (void)::fsync(folder.Get());
}

std::runtime_error IniWriteError(const QString& path) {
    return std::runtime_error(path.toStdString() + " に書き込めません");
}

std::runtime_error IniLineBreakError(const QString& path) {
    return std::runtime_error("改行を含む値は設定ファイルに保存できません: " + path.toStdString());
}
