// The settings file: each operation opens the file, does one read or write, and closes it.

#include <QFileInfo>

#include "app/form1.h"
#include "app/settingslocation.h"
#include "platform/inifile.h"
#include "platform/intconv.h"

int32_t TForm1::ReadIniInt(const std::string& section, const std::string& key) {
    return ParseInt32(TIniFile(SettingsPath()).ReadString(section, key, "")).value_or(1);
}

std::string TForm1::ReadIniStr(const std::string& section, const std::string& key) {
    return TIniFile(SettingsPath()).ReadString(section, key, "");
}

void TForm1::WriteIniStr(const std::string& section, const std::string& key, const std::string& value) {
    const SettingsLocation& location = options_.settings;
    // A folder that cannot be made shows as the write's own failure, naming the file.
    if (location.makeFolderOnWrite) MakeConfigFolder(QFileInfo(location.path).absolutePath());
    TIniFile(location.path).WriteString(section, key, value);
}

void TForm1::WriteIniInt(const std::string& section, const std::string& key, int32_t value) {
    WriteIniStr(section, key, std::to_string(value));
}
