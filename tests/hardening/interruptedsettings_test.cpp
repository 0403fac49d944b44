// A signal that ends the program while the settings file is written: its temporary file goes
// with the program, as an output's does, and the settings file keeps its old bytes. The signal
// comes while the temporary file is whole but not yet named: a seccomp filter in a child traps
// the fsync before the rename, and the trap's handler sends SIGTERM to the process and waits, so
// that the interruption guard's thread ends the program right there.
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QString>

#include "platform/inifile.h"
#include "process/interruptguard.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

void InterruptHere(int) {
    ::kill(::getpid(), SIGTERM);
    for (;;)
        ::pause();
}

// From here on, in this process, an fsync traps into InterruptHere.
bool InterruptAtFsync() {
    struct sigaction action {};
    action.sa_handler = InterruptHere;
    if (::sigaction(SIGSYS, &action, nullptr) != 0) return false;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

TEST(InterruptedSettings, ASignalDuringTheWriteLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string ini = dir.Path("kavrino.ini");
    const std::string old = "[Name]\nUpFile=old\n";
    WriteText(ini, old);
    const ChildEnd end = RunInChild([&] {
        const InterruptGuard guard;
        if (!InterruptAtFsync()) return kChildNotPermitted;
        TIniFile(QString::fromStdString(ini)).WriteString("Name", "UpFile", "new");
        return 1;  // the write was never interrupted
    });
    if (end.exited && end.code == kChildNotPermitted) GTEST_SKIP() << "no seccomp filter may be installed here";
    EXPECT_TRUE(end.exited && end.code == 128 + SIGTERM) << end.Describe();
    EXPECT_EQ(Listing(dir.Path("")), std::vector<std::string>{"kavrino.ini"});
    EXPECT_EQ(ReadText(ini), old);
}
