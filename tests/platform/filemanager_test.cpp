// The registered file manager's Exec line becomes the command that is started, and the file
// manager starts with no signal blocked.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/filemanager.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

TEST(ExecLineCommand, KeepsProgramAndFixedArgumentsDropsFieldCodes) {
    const struct {
        const char* exec;
        QStringList command;
    } cases[] = {
        {"nautilus --new-window %U", {"nautilus", "--new-window"}},
        {"env GTK_THEME=Adwaita nautilus %U", {"env", "GTK_THEME=Adwaita", "nautilus"}},
        {"\"/opt/My Files/fm\" %f", {"/opt/My Files/fm"}},
        {"fm \"a \\\"b\\\" c\"", {"fm", "a \"b\" c"}},
        {"fm --percent=100%% %F", {"fm", "--percent=100%"}},
        {"  dolphin   ", {"dolphin"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExecLineCommand(QString::fromUtf8(c.exec)), c.command) << c.exec;
}

// The window blocks the interruption signals in all its threads (its guard takes them on a thread
// of its own); a file manager started from it must not inherit that, or a session's end would
// not end it.
TEST(StartFileManager, StartsItWithNoSignalBlocked) {
    TempDir dir;
    const std::string report = dir.Path("blocked.txt");
    // The one program on PATH (so no xdg-mime, and no registered file manager): a "nautilus"
    // that reports the signals it has blocked, in one rename so the report is whole when seen.
    const std::string fake = dir.Path("nautilus");
    WriteText(fake, "#!/bin/sh\n/bin/grep SigBlk /proc/self/status >" + ShellQuote(report + ".part") + " && /bin/mv " +
                        ShellQuote(report + ".part") + " " + ShellQuote(report) + "\n");
    ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.Dir().c_str(), 1);
    sigset_t interruptions, old;
    sigemptyset(&interruptions);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&interruptions, sig);
    ::pthread_sigmask(SIG_BLOCK, &interruptions, &old);
    const int started = StartFileManager();
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(started, 0);
    // It runs detached: its report is awaited, for at most a minute, which only a failure reaches.
    for (int tenths = 0; tenths < 600 && !FileExists(report); ++tenths)
        ::usleep(100000);
    EXPECT_EQ(ReadText(report), "SigBlk:\t0000000000000000\n");
}

}  // namespace
