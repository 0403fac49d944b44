/*
 * Opens a folder once in the constructor, keeping its descriptor and identity or the errno that
 * stopped it, and splits paths at their last slash.
 */
#include "jpeg/openfolder.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::shared_ptr<const OpenFolder> OpenFolder::Open(const std::string& path) {
    // std::make_shared could not reach the private constructor.
    return std::shared_ptr<const OpenFolder>(new OpenFolder(path));
}

OpenFolder::OpenFolder(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Set before the O_PATH retry, so a descriptor got that way stays not listable.
    listable_ = fd_ >= 0;
    // A folder with write and search permission but no read permission still takes files.
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        // Saved before close, which may overwrite errno.
        error_ = errno;
        ::close(std::exchange(fd_, -1));
        return;
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;
}

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::string OpenFolder::FolderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string OpenFolder::NameOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    // A path ending in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
