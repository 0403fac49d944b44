#include "jpeg/pendingfiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

PendingFiles& PendingFiles::Instance() {
    static PendingFiles instance;
    return instance;
}

int PendingFiles::Create(const std::string& dest, std::string& temp) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> counter{0};
    // A short name of its own in the destination's folder, so that the rename stays within one
    // file system and any name the file system takes for the destination can be written.
    const std::string::size_type slash = dest.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : dest.substr(0, slash + 1);
    const std::lock_guard<std::mutex> lock(mutex_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        uint64_t bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 20) ^
                        (static_cast<uint64_t>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
        std::string name = folder + kTemporaryPrefix;
        for (int k = 0; k < 6; ++k, bits /= 62)
            name += kLetters[bits % 62];
        // 0666 like any new file: the file-creation mask then gives the mode the destination
        // would have had, had it been created directly.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            paths_.push_back(name);
            temp = std::move(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool PendingFiles::Commit(const std::string& temp, const std::string& dest) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (::rename(temp.c_str(), dest.c_str()) != 0) return false;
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
