#pragma once
// An INI file with private-profile semantics: section and key names compare without regard to
// letter case, every other line is kept as it is, reading never creates the file, and each
// write replaces the file atomically.

#include <QString>
#include <string>

class TIniFile {
public:
    explicit TIniFile(const QString& path) : path_(path) {}

    // The value (at most 2047 bytes), or `fallback` when the file, section or key is missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // Throws std::runtime_error "<path> に書き込めません" when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    const QString& Path() const { return path_; }

private:
    QString path_;
};

// The largest number of bytes one read returns.
inline constexpr std::size_t kIniReadLimit = 2047;
