// PendingFiles::CommitNew on file systems that lack the one-step no-replace rename. Without
// RENAME_NOREPLACE (NFS, for one) the temporary file gets its name by a second hard link, which
// a taken name refuses just as atomically; without hard links too (FAT, exFAT) an empty
// placeholder takes the name with O_EXCL and the temporary file is renamed over it. Either way
// the temporary name goes, and a taken name stays. The file systems are made here by a seccomp
// filter in a child that fails renameat2 with EINVAL, and linkat with EPERM, as they do.
#include "files/pendingfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "jpeg/openfolder.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

// From here on, in this process, renameat2 fails with EINVAL, and linkat with EPERM when
// asked, and every other call runs.
bool RefuseCalls(bool links) {
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
    };
    if (links) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A new temporary file in folder holding text, as an output's would; empty on failure.
std::string TemporaryWith(const OpenFolder& folder, const std::string& text) {
    std::string temp;
    const int fd = PendingFiles::Instance().Create(folder.Fd(), temp);
    if (fd < 0) return {};
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written ? temp : std::string();
}

bool ThereAt(const OpenFolder& folder, const std::string& name) {
    return ::faccessat(folder.Fd(), name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
}

struct FileSystemCase {
    const char* what;
    bool withoutLinks;
};

}  // namespace

TEST(PendingFilesWithoutNoReplace, CommitNewNamesAFreeNameAndKeepsATakenOne) {
    for (const FileSystemCase& fileSystem : {FileSystemCase{"without RENAME_NOREPLACE: a hard link", false},
                                             FileSystemCase{"without hard links either: a placeholder", true}}) {
        SCOPED_TRACE(fileSystem.what);
        TempDir dir;
        WriteText(dir.Path("taken.jpg"), "old");
        const ChildEnd end = RunInChild([&] {
            const std::shared_ptr<const OpenFolder> folder = OpenFolder::Open(dir.Path(""));
            if (folder->Fd() < 0) return 1;
            if (!RefuseCalls(fileSystem.withoutLinks)) return kChildNotPermitted;
            // The filter is in place: the calls fail as on such a file system.
            const std::string probe = TemporaryWith(*folder, "probe");
            if (probe.empty()) return 10;
            if (::renameat2(folder->Fd(), probe.c_str(), folder->Fd(), "fresh.jpg", RENAME_NOREPLACE) == 0 ||
                errno != EINVAL)
                return 11;
            if (fileSystem.withoutLinks &&
                (::linkat(folder->Fd(), probe.c_str(), folder->Fd(), "fresh.jpg", 0) == 0 || errno != EPERM))
                return 12;
            PendingFiles::Instance().Discard(folder->Fd(), probe);

            // A free name: the file is there whole, and its temporary name is gone.
            const std::string first = TemporaryWith(*folder, "new");
            if (first.empty()) return 20;
            if (!PendingFiles::Instance().CommitNew(folder->Fd(), first, "fresh.jpg")) return 21;
            if (ReadText(dir.Path("fresh.jpg")) != "new") return 22;
            if (ThereAt(*folder, first)) return 23;

            // A taken name: refused with EEXIST, the file there untouched, the temporary file left
            // for the caller to discard.
            const std::string second = TemporaryWith(*folder, "new");
            if (second.empty()) return 30;
            if (PendingFiles::Instance().CommitNew(folder->Fd(), second, "taken.jpg") || errno != EEXIST) return 31;
            if (ReadText(dir.Path("taken.jpg")) != "old") return 32;
            if (!ThereAt(*folder, second)) return 33;
            PendingFiles::Instance().Discard(folder->Fd(), second);
            return ThereAt(*folder, second) ? 34 : 0;
        });
        if (end.exited && end.code == kChildNotPermitted) GTEST_SKIP() << "no seccomp filter may be installed here";
        ASSERT_TRUE(end.exited) << end.Describe();
        EXPECT_EQ(end.code, 0) << "the step that failed: " << end.code;
        EXPECT_EQ(ReadText(dir.Path("taken.jpg")), "old");
        EXPECT_EQ(ReadText(dir.Path("fresh.jpg")), "new");
        EXPECT_EQ(Listing(dir.Path("")), (std::vector<std::string>{"fresh.jpg", "taken.jpg"}));
    }
}
