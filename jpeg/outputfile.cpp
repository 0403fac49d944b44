#include "jpeg/outputfile.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/pendingfiles.h"

OutputFile::OutputFile(int folder, std::string name, bool replacing, std::optional<Kept> kept, ExistingOutput existing)
    : folder_(folder), name_(std::move(name)), replacing_(replacing), kept_(kept), existing_(existing) {}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) PendingFiles::Instance().Discard(folder_, temp_);
}

int OutputFile::Create() {
    PendingFiles& pending = PendingFiles::Instance();
    fd_ = pending.CreateNameless(folder_);
    if (fd_ >= 0) {
        nameless_ = true;
        return 0;
    }
    if (errno != EOPNOTSUPP) return errno;
    fd_ = pending.Create(folder_, temp_);
    return fd_ < 0 ? errno : 0;
}

int OutputFile::Write(const uint8_t* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd_, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;  // a regular file takes at least one byte or says why not
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int OutputFile::Commit() {
    PendingFiles& pending = PendingFiles::Instance();
    if (kept_) {
        mode_t mode = kept_->mode;
        // The group's permissions go only with the group itself: where the user may not give
        // the new file the old one's group, that group's members would otherwise be another's.
        struct stat own {};
        if (::fstat(fd_, &own) != 0) return errno;
        if (own.st_gid != kept_->group && ::fchown(fd_, static_cast<uid_t>(-1), kept_->group) != 0) mode &= ~0070;
        if (::fchmod(fd_, mode) != 0) return errno;
    }
    if (nameless_ && !replacing_) {
        // A new name goes straight to the whole file: nobody ever sees it half-written.
        if (pending.NameAs(fd_, folder_, name_)) return CloseNamed();
        if (errno != EEXIST || existing_ != ExistingOutput::Replace) return errno;
        // Made meanwhile by someone else: replaced as an existing file is, keeping this file's
        // own mode.
        replacing_ = true;
    }
    // The data reach the disk before the name does: a file system that may write the rename
    // first would otherwise leave the replaced photo empty after a power cut. A new name
    // replaces nothing, so it needs no such order.
    if (replacing_ && ::fsync(fd_) != 0) return errno;
    if (nameless_ && !pending.Name(fd_, folder_, temp_)) return errno;
    if (const int error = Close()) return error;
    if (!(existing_ == ExistingOutput::Replace ? pending.Commit(folder_, temp_, name_)
                                               : pending.CommitNew(folder_, temp_, name_)))
        return errno;
    temp_.clear();
    return 0;
}

int OutputFile::Close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? 0 : errno;
}

int OutputFile::CloseNamed() {
    struct stat own {};
    const bool known = ::fstat(fd_, &own) == 0;
    const int error = Close();
    struct stat there {};
    if (error != 0 && known && ::fstatat(folder_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        there.st_dev == own.st_dev && there.st_ino == own.st_ino)
        ::unlinkat(folder_, name_.c_str(), 0);
    return error;
}
