#pragma once
// An INI file with private-profile semantics: section and key names compare without regard to
// letter case, values lose blanks at both ends and one pair of surrounding quotes when read,
// every other line is kept as it is, reading never creates the file, and each write replaces
// the file atomically.

#include <QString>
#include <string>

class TIniFile {
public:
    explicit TIniFile(const QString& path) : path_(path) {}

    // The value (at most 2047 bytes), or `fallback` when the file, section or key is missing.
    // Blanks at both ends are dropped, then one pair of matching quotes (" or ') around it.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // Writes the value unchanged, or inside double quotes when a read would otherwise not give
    // it back whole. Throws std::runtime_error "<path> に書き込めません" when the file cannot be
    // written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    const QString& Path() const { return path_; }

private:
    QString path_;
};

// The largest number of bytes one read returns.
inline constexpr std::size_t kIniReadLimit = 2047;
