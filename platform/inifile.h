#pragma once
// An INI file with private-profile semantics: section and key names compare without regard to
// letter case, values lose blanks at both ends and one pair of surrounding quotes when read,
// every other line is kept as it is, reading never creates the file, and each write replaces
// the file atomically.
//
// Only a regular file is ever read or replaced: a link at the file's path (even one pointing at
// a regular file), a named pipe, a device or a folder reads as a missing file, and a write to it
// is refused, so that nobody who can put a name in the folder steers our writes elsewhere.

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

class TIniFile {
public:
    explicit TIniFile(const QString& path) : path_(path) {}

    // The value (at most 2047 bytes), or `fallback` when the file, section or key is missing,
    // or when the file is no regular file or larger than kIniFileLimit.
    // Blanks at both ends are dropped, then one pair of matching quotes (" or ') around it.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // The value through the integer conversion (platform/intconv.h), or `fallback` when it is
    // missing or does not convert.
    std::int32_t ReadInt32(const std::string& section, const std::string& key, std::int32_t fallback) const;
    // Writes the value unchanged, or inside double quotes when a read would otherwise not give
    // it back whole. Throws IniLineBreakError when the section, key or value holds a line break
    // (it would become lines of its own), and IniWriteError when the file cannot be written: its
    // folder cannot take a new file, or the path holds something other than a regular file no
    // larger than kIniFileLimit. Either way the file is left exactly as it was.
    // The new content goes to a new file beside it (".<name>.XXXXXX", O_EXCL), which is written,
    // synced and renamed over the file; the temporary is removed on every failure.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Throws IniLineBreakError when WriteString would refuse these texts for their line breaks,
    // for a caller that prepares a write (makes a folder, takes a lock) and wants nothing done.
    void CheckStorable(const std::string& section, const std::string& key, const std::string& value) const;

    const QString& Path() const { return path_; }

private:
    QString path_;
};

// The largest number of bytes one read returns.
inline constexpr std::size_t kIniReadLimit = 2047;
// The largest settings file read or rewritten; a larger one is not ours to parse or to replace.
inline constexpr std::size_t kIniFileLimit = std::size_t{4} << 20;

// "<path> に書き込めません": a write that could not be made; the default error handler shows it.
std::runtime_error IniWriteError(const QString& path);
// "改行を含む値は設定ファイルに保存できません: <path>": a value that would break the file's lines.
std::runtime_error IniLineBreakError(const QString& path);
