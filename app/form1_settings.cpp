// The settings file: each operation opens the file, does one read or write, and closes it.

#include <QCoreApplication>

#include "app/form1.h"
#include "platform/inifile.h"
#include "platform/intconv.h"

namespace {

QString& PathForTesting() {
    static QString path;
    return path;
}

}  // namespace

QString SettingsPathFor(const QString& executablePath) {
    // The extension starts at the last "." that stands after every "/" and ":".
    const qsizetype dot = executablePath.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator =
        std::max(executablePath.lastIndexOf(QLatin1Char('/')), executablePath.lastIndexOf(QLatin1Char(':')));
    if (dot < 0 || dot < separator) return executablePath + QStringLiteral(".ini");
    return executablePath.left(dot) + QStringLiteral(".ini");
}

QString SettingsPath() {
    if (!PathForTesting().isEmpty()) return PathForTesting();
    return SettingsPathFor(QCoreApplication::applicationFilePath());
}

void SetSettingsPathForTesting(const QString& path) { PathForTesting() = path; }

int32_t TForm1::ReadIniInt(const std::string& section, const std::string& key) {
    return ParseInt32(TIniFile(SettingsPath()).ReadString(section, key, "")).value_or(1);
}

std::string TForm1::ReadIniStr(const std::string& section, const std::string& key) {
    return TIniFile(SettingsPath()).ReadString(section, key, "");
}

void TForm1::WriteIniStr(const std::string& section, const std::string& key, const std::string& value) {
    TIniFile(SettingsPath()).WriteString(section, key, value);
}

void TForm1::WriteIniInt(const std::string& section, const std::string& key, int32_t value) {
    WriteIniStr(section, key, std::to_string(value));
}
