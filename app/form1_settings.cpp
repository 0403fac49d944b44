// The settings file: each operation opens the file, does one read or write, and closes it.
// Every write holds the settings file's lock, so that windows sharing the file never replace
// it with a copy read before another window's write (the serial counter, batch/serialcounter.h,
// takes the same lock).

#include <QFileInfo>

#include "app/form1.h"
#include "app/settingslocation.h"
#include "platform/inifile.h"
#include "platform/inifilelock.h"

int32_t TForm1::ReadIniInt(const std::string& section, const std::string& key) {
    return TIniFile(SettingsPath()).ReadInt32(section, key, 1);
}

std::string TForm1::ReadIniStr(const std::string& section, const std::string& key) {
    return TIniFile(SettingsPath()).ReadString(section, key, "");
}

void TForm1::WriteIniStr(const std::string& section, const std::string& key, const std::string& value) {
    TIniFile ini(SettingsPath());
    ini.CheckStorable(section, key, value);  // a refused value makes no folder and takes no lock
    PrepareSettingsFolder();
    const IniFileLock lock(SettingsPath());
    ini.WriteString(section, key, value);
}

void TForm1::WriteIniInt(const std::string& section, const std::string& key, int32_t value) {
    WriteIniStr(section, key, std::to_string(value));
}

void TForm1::PrepareSettingsFolder() {
    const SettingsLocation& location = options_.settings;
    // A folder that cannot be made shows as the write's own failure, naming the file.
    if (location.makeFolderOnWrite) MakeConfigFolder(QFileInfo(location.path).absolutePath());
}
