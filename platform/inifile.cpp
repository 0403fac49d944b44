#include "platform/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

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
            lines.push_back({data.substr(start), ""});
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

std::optional<std::string> ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray data = file.readAll();
    return data.toStdString();
}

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
    const auto data = ReadAll(path_);
    if (!data) return fallback;
    const std::vector<Line> lines = SplitLines(*data);
    const auto header = FindSection(lines, section);
    if (!header) return fallback;
    const auto at = FindKey(lines, *header, key, nullptr);
    if (!at) return fallback;
    const std::string_view text = Content(lines, *at);
    return CutToLimit(std::string(Unquote(Trim(text.substr(text.find('=') + 1)))));
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    std::vector<Line> lines = SplitLines(ReadAll(path_).value_or(std::string()));
    const std::string entry = key + "=" + Quoted(value);
    const auto header = FindSection(lines, section);
    if (!header) {
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending.push_back('\n');
        lines.push_back({"[" + section + "]", "\n"});
        lines.push_back({entry, "\n"});
    } else {
        std::size_t end = 0;
        if (const auto at = FindKey(lines, *header, key, &end)) {
            lines[*at].text = entry;
        } else {
            // A new key goes after the section's last entry, ending its line like its neighbours.
            const std::string ending = lines[end - 1].ending.empty() ? "\n" : lines[end - 1].ending;
            if (lines[end - 1].ending.empty()) lines[end - 1].ending = ending;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), Line{entry, ending});
        }
    }

    std::string data;
    for (const Line& line : lines)
        data += line.text + line.ending;

    // Temporary file in the same folder, synced and renamed over the old file on commit.
    // Unbuffered, so that a short write (full disk, size limit) shows in write()'s count: a
    // failure inside QSaveFile's own buffer flush can go unreported by commit().
    QSaveFile file(path_);
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                    file.write(data.data(), static_cast<qint64>(data.size())) == static_cast<qint64>(data.size()) &&
                    file.commit();
    if (!ok) {
        file.cancelWriting();
        throw std::runtime_error(path_.toStdString() + " に書き込めません");
    }
}
