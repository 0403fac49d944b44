/*
 * Answers each question with a fresh system call and keeps nothing between calls, so an answer
 * holds only for that moment. Names inside a folder are looked up through its open descriptor, not
 * its path.
 */
#include "convert/fileidentity.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<FileIdentity::Id> FileIdentity::IdOf(const std::string& path) const {
    struct stat info;
    // Any stat failure gives nothing, a denied folder on the way as well as a missing file.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return Id{info.st_dev, info.st_ino};
}

std::optional<FileIdentity::Id> FileIdentity::IdAt(const OpenFolder& folder, const std::string& name) const {
    struct stat info;
    if (::fstatat(folder.Fd(), name.c_str(), &info, 0) != 0) return std::nullopt;
    return Id{info.st_dev, info.st_ino};
}

bool FileIdentity::ExistsAt(const OpenFolder& folder, const std::string& name) const {
    struct stat info;
    // With links not followed, a dangling link counts as present here, while IdAt returns nothing
    // for it.
    return ::fstatat(folder.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::vector<std::string>> FileIdentity::NamesIn(const OpenFolder& folder) const {
    if (!folder.Listable()) return std::nullopt;
    // A descriptor of its own: the listing moves its offset and closedir closes it.
    const int fd = ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    // Only a successful fdopendir takes over fd, so on this path it is still ours to close.
    if (dir == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // Nothing is filtered: "." and ".." are kept when readdir reports them.
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

std::shared_ptr<const OpenFolder> FileIdentity::OpenForOutput(const std::string& path) const {
    return OpenFolder::Open(path);
}
