// PendingFiles::CommitNew on a file system that refuses RENAME_NOREPLACE (NFS, for one): the
// temporary file gets its name by a second hard link, which a taken name refuses just as
// atomically, and the temporary name goes. The refusal is made here by a seccomp filter that
// fails renameat2 with EINVAL in a child, as such a file system does.
#include "jpeg/pendingfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

// From here on, in this process, renameat2 fails with EINVAL and every other call runs.
bool RefuseRenameat2() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A new temporary file beside dest holding text, as an output's would; empty on failure.
std::string TemporaryWith(const std::string& dest, const std::string& text) {
    std::string temp;
    const int fd = PendingFiles::Instance().Create(dest, temp);
    if (fd < 0) return {};
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written ? temp : std::string();
}

}  // namespace

TEST(PendingFilesWithoutNoReplace, CommitNewLinksAndKeepsATakenName) {
    TempDir dir;
    const std::string fresh = dir.Path("fresh.jpg"), taken = dir.Path("taken.jpg");
    WriteText(taken, "old");
    const ChildEnd end = RunInChild([&] {
        if (!RefuseRenameat2()) return kChildNotPermitted;
        // The filter is in place: the flag's own call fails as on such a file system.
        const std::string probe = TemporaryWith(fresh, "probe");
        if (probe.empty()) return 10;
        if (::renameat2(AT_FDCWD, probe.c_str(), AT_FDCWD, fresh.c_str(), RENAME_NOREPLACE) == 0 || errno != EINVAL)
            return 11;
        PendingFiles::Instance().Discard(probe);

        // A free name: the file is linked there whole, and its temporary name is gone.
        const std::string first = TemporaryWith(fresh, "new");
        if (first.empty()) return 20;
        if (!PendingFiles::Instance().CommitNew(first, fresh)) return 21;
        if (ReadText(fresh) != "new") return 22;
        if (::access(first.c_str(), F_OK) == 0) return 23;

        // A taken name: refused with EEXIST, the file there untouched, the temporary file left
        // for the caller to discard.
        const std::string second = TemporaryWith(taken, "new");
        if (second.empty()) return 30;
        if (PendingFiles::Instance().CommitNew(second, taken) || errno != EEXIST) return 31;
        if (ReadText(taken) != "old") return 32;
        if (ReadText(second) != "new") return 33;
        PendingFiles::Instance().Discard(second);
        return ::access(second.c_str(), F_OK) == 0 ? 34 : 0;
    });
    if (end.exited && end.code == kChildNotPermitted) GTEST_SKIP() << "no seccomp filter may be installed here";
    ASSERT_TRUE(end.exited) << end.Describe();
    EXPECT_EQ(end.code, 0) << "the step that failed: " << end.code;
    EXPECT_EQ(ReadText(taken), "old");
    EXPECT_EQ(ReadText(fresh), "new");
}
