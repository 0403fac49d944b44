#include "platform/inifilelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <thread>

#include "platform/inifile.h"

IniFileLock::IniFileLock(const QString& iniPath, std::chrono::milliseconds patience) {
    const QByteArray path = QFile::encodeName(PathFor(iniPath));
    // O_NONBLOCK: a named pipe planted at the name must not hold the open; fstat refuses it.
    fd_ = ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd_ >= 0) ::close(fd_);
        throw IniWriteError(iniPath);
    }
    // Polled rather than blocking, so that the wait has an end.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd_);
            throw IniWriteError(iniPath);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

IniFileLock::~IniFileLock() { ::close(fd_); }  // closing the only descriptor lets the lock go

QString IniFileLock::PathFor(const QString& iniPath) { return iniPath + QStringLiteral(".lock"); }
