#include "jpeg/pendingfiles.h"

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

bool LinkDescriptor(int fd, const char* name) {
    return ::linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

PendingFiles& PendingFiles::Instance() {
    static PendingFiles instance;
    return instance;
}

std::string PendingFiles::FolderOf(const std::string& dest) {
    const std::string::size_type slash = dest.rfind('/');
    return slash == std::string::npos ? std::string("./") : dest.substr(0, slash + 1);
}

int PendingFiles::CreateNameless(const std::string& dest) {
    // Without /proc the file could be made but never named: the whole stream would be lost.
    if (::access(kOwnDescriptors, X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // 0666 like any new file: the file-creation mask then gives the mode the destination
    // would have had, had it been created directly. No O_EXCL, which would forbid the name.
    const int fd = ::open(FolderOf(dest).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // EISDIR: a kernel without O_TMPFILE opened the folder itself; EINVAL: some file systems
    // refuse the flag so.
    if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
    return fd;
}

int PendingFiles::Create(const std::string& dest, std::string& temp) {
    int fd = -1;
    const std::lock_guard<std::mutex> lock(mutex_);
    MakeTemporary(dest, temp, [&fd](const char* name) {
        // 0666 like any new file, as in CreateNameless.
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    return fd;
}

bool PendingFiles::Name(int fd, const std::string& dest, std::string& temp) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return MakeTemporary(dest, temp, [fd](const char* name) { return LinkDescriptor(fd, name); });
}

bool PendingFiles::NameAs(int fd, const std::string& dest) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return LinkDescriptor(fd, dest.c_str());
}

bool PendingFiles::MakeTemporary(const std::string& dest, std::string& temp,
                                 const std::function<bool(const char*)>& make) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> counter{0};
    // A short name of its own in the destination's folder, so that the rename stays within one
    // file system and any name the file system takes for the destination can be written.
    const std::string folder = FolderOf(dest);
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        uint64_t bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 20) ^
                        (static_cast<uint64_t>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
        std::string name = folder + kTemporaryPrefix;
        for (int k = 0; k < 6; ++k, bits /= 62)
            name += kLetters[bits % 62];
        if (make(name.c_str())) {
            paths_.push_back(name);
            temp = std::move(name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

bool PendingFiles::Commit(const std::string& temp, const std::string& dest) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (::rename(temp.c_str(), dest.c_str()) != 0) return false;
    Forget(temp);
    return true;
}

bool PendingFiles::CommitNew(const std::string& temp, const std::string& dest) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without the flag (NFS, for one) still refuses a second hard link to a
        // name that is taken, which is just as atomic; the temporary name then goes.
        if (errno != EINVAL && errno != ENOSYS) return false;
        if (::link(temp.c_str(), dest.c_str()) != 0) return false;
        ::unlink(temp.c_str());
    }
    Forget(temp);
    return true;
}

void PendingFiles::Discard(const std::string& temp) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ::unlink(temp.c_str());
    Forget(temp);
}

void PendingFiles::RemoveAllAndExit(int status) {
    mutex_.lock();  // never released: the process ends here
    for (const std::string& path : paths_)
        ::unlink(path.c_str());
    ::_exit(status);
}

void PendingFiles::Forget(const std::string& temp) {
    const auto it = std::find(paths_.begin(), paths_.end(), temp);
    if (it != paths_.end()) paths_.erase(it);
}
