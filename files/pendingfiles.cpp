#include "files/pendingfiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>  // renameat2
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How a nameless file is named without a capability: linkat through its /proc entry with
// AT_SYMLINK_FOLLOW (AT_EMPTY_PATH on the descriptor itself needs CAP_DAC_READ_SEARCH).
constexpr char kOwnDescriptors[] = "/proc/self/fd";

std::string DescriptorPath(int fd) { return std::string(kOwnDescriptors) + "/" + std::to_string(fd); }

bool LinkDescriptor(int fd, int folder, const char* name) {
    return ::linkat(AT_FDCWD, DescriptorPath(fd).c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0;
}

// The answers of a file system that has no hard links at all (FAT, exFAT, some FUSE ones), as
// opposed to one that refused this link for a reason of its own.
bool NoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

}  // namespace

PendingFiles& PendingFiles::Instance() {
    static PendingFiles instance;
    return instance;
}

int PendingFiles::CreateNameless(int folder) {
    // Without /proc the file could be made but never named: the whole stream would be lost.
    if (::access(kOwnDescriptors, X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // 0666 like any new file: the file-creation mask then gives the mode the destination
    // would have had, had it been created directly. No O_EXCL, which would forbid the name.
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // EISDIR: a kernel without O_TMPFILE opened the folder itself; EINVAL: some file systems
    // refuse the flag so.
    if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
    return fd;
}

int PendingFiles::Create(int folder, std::string& temp, mode_t mode) {
    int fd = -1;
    const std::lock_guard<std::mutex> lock(mutex_);
    MakeTemporary(folder, temp, [&fd, folder, mode](const char* name) {
        fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0;
    });
    return fd;
}

bool PendingFiles::Name(int fd, int folder, std::string& temp) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return MakeTemporary(folder, temp, [fd, folder](const char* name) { return LinkDescriptor(fd, folder, name); });
}

bool PendingFiles::NameAs(int fd, int folder, const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return LinkDescriptor(fd, folder, name.c_str());
}

bool PendingFiles::MakeTemporary(int folder, std::string& temp, const std::function<bool(const char*)>& make) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> counter{0};
    // A short name of its own in the destination's folder, so that the rename stays within one
    // file system and any name the file system takes for the destination can be written.
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        uint64_t bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 20) ^
                        (static_cast<uint64_t>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
        std::string name = kTemporaryPrefix;
        for (int k = 0; k < 6; ++k, bits /= 62)
            name += kLetters[bits % 62];
        if (make(name.c_str())) {
            entries_.push_back({folder, name});
            temp = std::move(name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

bool PendingFiles::Commit(int folder, const std::string& temp, const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return false;
    Forget(folder, temp);
    return true;
}

bool PendingFiles::CommitNew(int folder, const std::string& temp, const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without the flag (NFS, for one) still refuses a second hard link to a
        // name that is taken; the temporary name then goes.
        if (errno != EINVAL && errno != ENOSYS) return false;
        if (::linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0) {
            if (!NoHardLinks(errno)) return false;
            return CommitOverPlaceholder(folder, temp, name);
        }
        ::unlinkat(folder, temp.c_str(), 0);
    }
    Forget(folder, temp);
    return true;
}

bool PendingFiles::CommitOverPlaceholder(int folder, const std::string& temp, const std::string& name) {
    // O_EXCL is the one test-and-take that every file system has: on one that folds letter case
    // it also refuses a name that is taken under another spelling.
    const int placeholder = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (placeholder < 0) return false;
    ::close(placeholder);
    // Until the rename, the empty file is this process's, and goes if it is interrupted.
    entries_.push_back({folder, name});
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, name.c_str(), 0);
        Forget(folder, name);
        errno = error;
        return false;
    }
    Forget(folder, name);
    Forget(folder, temp);
    return true;
}

void PendingFiles::Discard(int folder, const std::string& temp) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ::unlinkat(folder, temp.c_str(), 0);
    Forget(folder, temp);
}

void PendingFiles::RemoveAllAndExit(int status) {
    mutex_.lock();  // never released: the process ends here
    for (const Entry& entry : entries_)
        ::unlinkat(entry.folder, entry.name.c_str(), 0);
    ::_exit(status);
}

void PendingFiles::Forget(int folder, const std::string& name) {
    const auto it = std::find(entries_.begin(), entries_.end(), Entry{folder, name});
    if (it != entries_.end()) entries_.erase(it);
}
