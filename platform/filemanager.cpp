#include "platform/filemanager.h"

// Linux: the application registered for folders, else the first common file manager found.
// Kept in this one file so that other systems need only their own version of it.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The program named by the Exec line of the desktop entry registered for folders, if any.
QString RegisteredFileManager() {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("inode/directory")});
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    const QString entry = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    if (entry.isEmpty()) return {};
    QFile file(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("Exec="))) continue;
        QString program = line.mid(5).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (program.size() >= 2 && program.startsWith(QLatin1Char('"')) && program.endsWith(QLatin1Char('"')))
            program = program.mid(1, program.size() - 2);
        return program;
    }
    return {};
}

// Starts `program` (searched in PATH) with no argument and no shell, detached: an intermediate
// child spawns it and exits at once, so the file manager never becomes our zombie.
int SpawnDetached(const std::string& program) {
    const pid_t child = fork();
    if (child < 0) return errno;
    if (child == 0) {
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t grandchild = 0;
        const int error = posix_spawnp(&grandchild, program.c_str(), nullptr, nullptr, argv, environ);
        _exit(error > 255 ? 255 : error);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return errno;
    }
    if (!WIFEXITED(status)) return ECHILD;
    return WEXITSTATUS(status);
}

}  // namespace

int StartFileManager() {
    std::vector<std::string> candidates;
    const QString registered = RegisteredFileManager();
    if (!registered.isEmpty()) candidates.push_back(QFile::encodeName(registered).toStdString());
    for (const char* name : {"nautilus", "dolphin", "nemo", "caja", "thunar", "pcmanfm", "pcmanfm-qt", "konqueror"})
        candidates.emplace_back(name);
    int error = ENOENT;
    for (const std::string& program : candidates) {
        error = SpawnDetached(program);
        if (error == 0) return 0;
    }
    return error;
}
