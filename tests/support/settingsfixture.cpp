/*
 * Gives each test a settings file in a temporary folder and reads values back from its raw text.
 * SetUp stops a test whose folder could not be made. Put creates or truncates the file, and
 * IniValue scans it from the top and returns the first match.
 */
#include "tests/support/settingsfixture.h"

#include <QFile>
#include <fstream>

#include "app/form1.h"

void SettingsFileTest::SetUp() { ASSERT_TRUE(folder_.isValid()); }

void SettingsFileTest::Put(const QByteArray& bytes) {
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::optional<std::string> IniValue(const QString& path, const std::string& section, const std::string& key) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::string line;
    bool inSection = false;
    const QString wantSection = QString::fromStdString(section).toLower();
    const QString wantKey = QString::fromStdString(key).toLower();
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            const size_t end = line.find(']');
            // For "[Main]" end is 5, so substr(1, 4) gives "Main".
            inSection = QString::fromStdString(line.substr(1, end - 1)).trimmed().toLower() == wantSection;
            continue;
        }
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos &&
            QString::fromStdString(line.substr(0, eq)).trimmed().toLower() == wantKey) {
            // Untrimmed, unlike the key: "Key= 5" gives " 5".
            return line.substr(eq + 1);
        }
    }
    return std::nullopt;
}
