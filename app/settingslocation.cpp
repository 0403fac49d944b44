#include "app/settingslocation.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

QByteArray Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

// HOME, or the password entry's home folder when HOME is unset or empty.
QByteArray HomeFolder() {
    if (QByteArray home = Environment("HOME"); !home.isEmpty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QByteArray(found->pw_dir);
    return QByteArray();
}

// Whether the executable lies where the package manager installs programs: under /usr/ (the
// distribution's, read-only by the file-system hierarchy's rule) but not under /usr/local/
// (the local administrator's own prefix). A packaged program never writes beside itself, even
// as root, who may write there. A path rule and not a package-database lookup, so that start-up
// stays fast; /opt is left to the writability probe because hand installs go there too.
bool InPackagedFolder(const QString& executablePath) {
    const QString path = QDir::cleanPath(executablePath);
    return path.startsWith(QStringLiteral("/usr/")) && !path.startsWith(QStringLiteral("/usr/local/"));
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

bool FolderKeepsSettings(const FolderFacts& folder) {
    return folder.writable && folder.owner == folder.user && (folder.mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<FolderFacts> FolderFactsOf(const char* folder) {
    // stat follows a link to the folder: what counts is the folder the file would be made in.
    struct stat info {};
    if (::stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FolderFacts{FolderWritable(folder), info.st_uid, info.st_mode, geteuid()};
}

SettingsLocation ChooseSettingsLocation(const QString& executablePath, bool executableFolderUsable,
                                        const QByteArray& xdgConfigHome, const QByteArray& home) {
    const SettingsLocation beside{SettingsPathFor(executablePath), false};
    if (executableFolderUsable && !InPackagedFolder(executablePath)) return beside;
    // One "/" between the parts however the variables end, and none doubled at the root.
    const auto trimmed = [](const QByteArray& folder) {
        QString text = QFile::decodeName(folder);
        while (text.endsWith(QLatin1Char('/')))
            text.chop(1);
        return text;
    };
    QString config;
    if (xdgConfigHome.startsWith('/'))
        config = trimmed(xdgConfigHome);
    else if (home.startsWith('/'))
        config = trimmed(home) + QStringLiteral("/.config");
    else
        return beside;
    return {config + QStringLiteral("/kavrino/kavrino.ini"), true};
}

bool FolderWritable(const char* folder) {
    // AT_EACCESS: the effective user is the one whose writes will be refused; EROFS is
    // reported here too.
    return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
}

SettingsLocation SettingsLocationOfProcess(const QString& executablePath) {
    const QByteArray folder = QFile::encodeName(QFileInfo(executablePath).absolutePath());
    const std::optional<FolderFacts> facts = FolderFactsOf(folder.constData());
    return ChooseSettingsLocation(executablePath, facts && FolderKeepsSettings(*facts), Environment("XDG_CONFIG_HOME"),
                                  HomeFolder());
}

bool MakeConfigFolder(const QString& folder) {
    // Each missing folder from the top down, so that every one of them gets 0700.
    const QString clean = QDir::cleanPath(folder);
    qsizetype from = 1;
    while (true) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        const QByteArray bytes = QFile::encodeName(part);
        if (mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST) return false;
        if (slash < 0) break;
        from = slash + 1;
    }
    return QFileInfo(clean).isDir();
}
