// The settings file's lock: flock on "<ini>.lock", made private to the user, never through a
// link or on anything but a regular file, and a wait for another holder that has an end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <QString>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/inifilelock.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

using namespace std::chrono_literals;

// The error text of a lock that could not be had, or "" when it was had (and let go again).
std::string LockError(const std::string& ini, std::chrono::milliseconds patience = 5s) {
    try {
        const IniFileLock lock(QString::fromStdString(ini), patience);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(IniFileLock, LockFileBesideTheSettingsPrivateAndKept) {
    TempDir dir;
    const std::string ini = dir.Path("k.ini");
    EXPECT_EQ(IniFileLock::PathFor(QString::fromStdString(ini)).toStdString(), ini + ".lock");
    const mode_t mask = ::umask(0);  // the lock file's mode is its own, whatever the mask
    EXPECT_EQ(LockError(ini), "");
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::lstat((ini + ".lock").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_FALSE(FileExists(ini));  // the settings file itself is not made
    EXPECT_EQ(LockError(ini), "");  // taken again after it was let go
}

// A link or a named pipe planted at the lock file's name: refused with the settings write's
// text, at once, and the link's target is neither made nor changed.
TEST(IniFileLock, NoLinkAndNoPipeAtTheLockPath) {
    TempDir dir;
    const std::string ini = dir.Path("k.ini");
    const std::string lockPath = ini + ".lock";
    const std::string refusal = ini + " に書き込めません";

    WriteText(dir.Path("target"), "keep");
    ASSERT_EQ(::symlink(dir.Path("target").c_str(), lockPath.c_str()), 0);
    EXPECT_EQ(LockError(ini), refusal);
    EXPECT_EQ(ReadText(dir.Path("target")), "keep");

    std::filesystem::remove(lockPath);
    ASSERT_EQ(::symlink(dir.Path("made").c_str(), lockPath.c_str()), 0);
    EXPECT_EQ(LockError(ini), refusal);
    EXPECT_FALSE(FileExists(dir.Path("made")));

    std::filesystem::remove(lockPath);
    ASSERT_EQ(::mkfifo(lockPath.c_str(), 0600), 0);
    EXPECT_EQ(LockError(ini), refusal);
    EXPECT_TRUE(std::filesystem::is_fifo(lockPath));

    EXPECT_EQ(LockError(dir.Path("missing/k.ini")), dir.Path("missing/k.ini") + " に書き込めません");
}

// Another process holds the lock: a taker that runs out of patience gets the write's refusal
// instead of waiting for ever; once the holder lets go, the lock is had.
TEST(IniFileLock, HeldByAnotherProcess) {
    TempDir dir;
    const std::string ini = dir.Path("k.ini");
    int held[2];
    int release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        try {
            const IniFileLock lock(QString::fromStdString(ini));
            char c = 'h';
            if (::write(held[1], &c, 1) != 1) code = 2;
            if (::read(release[0], &c, 1) != 1) code = 3;
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    EXPECT_EQ(LockError(ini, 50ms), ini + " に書き込めません");
    ASSERT_EQ(::write(release[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(LockError(ini, 50ms), "");
    for (int fd : {held[0], held[1], release[0], release[1]})
        ::close(fd);
}

}  // namespace
