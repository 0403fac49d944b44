#include "platform/filemanager.h"

// Linux: the application registered for folders, else the first common file manager found.
// Kept in this one file so that other systems need only their own version of it.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A program started from here begins with no signal blocked, whatever this process blocks (the
// window blocks the interruption signals in every thread and takes them on one of its own): it
// would otherwise inherit the mask and could no longer be ended by them. Safe between fork and
// exec.
void UnblockEverySignal() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The command of the Exec line of the desktop entry registered for folders, if any.
QStringList RegisteredFileManager() {
    QProcess query;
    query.setChildProcessModifier(UnblockEverySignal);
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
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
        if (line.startsWith(QLatin1String("Exec="))) return ExecLineCommand(line.mid(5));
    }
    return {};
}

// Starts `command` (its program searched in PATH) with no shell, detached: an intermediate
// child spawns it and exits at once, so the file manager never becomes our zombie.
int SpawnDetached(const QStringList& command) {
    std::vector<std::string> words;
    for (const QString& word : command)
        words.push_back(QFile::encodeName(word).toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return errno;
    if (child == 0) {
        UnblockEverySignal();
        pid_t grandchild = 0;
        const int error = posix_spawnp(&grandchild, argv[0], nullptr, nullptr, argv.data(), environ);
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

QStringList ExecLineCommand(const QString& exec) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);

    // Field codes stand alone as words; "%%" is a literal percent sign.
    QStringList command;
    for (const QString& w : words) {
        if (w.size() == 2 && w[0] == QLatin1Char('%') && w[1] != QLatin1Char('%')) continue;
        command.push_back(QString(w).replace(QLatin1String("%%"), QLatin1String("%")));
    }
    return command;
}

int StartFileManager() {
    std::vector<QStringList> candidates;
    const QStringList registered = RegisteredFileManager();
    if (!registered.isEmpty()) candidates.push_back(registered);
    for (const char* name : {"nautilus", "dolphin", "nemo", "caja", "thunar", "pcmanfm", "pcmanfm-qt", "konqueror"})
        candidates.push_back({QString::fromLatin1(name)});
    int error = ENOENT;
    for (const QStringList& command : candidates) {
        error = SpawnDetached(command);
        if (error == 0) return 0;
    }
    return error;
}
