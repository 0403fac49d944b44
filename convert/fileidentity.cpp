#include "convert/fileidentity.h"

#include <sys/stat.h>

#include <cstdlib>

std::optional<std::string> FileIdentity::CanonicalFolder(const std::string& folder) const {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string canonical = resolved;
    std::free(resolved);
    return canonical;
}

std::optional<FileIdentity::Id> FileIdentity::IdOf(const std::string& path) const {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return Id{info.st_dev, info.st_ino};
}

bool FileIdentity::Exists(const std::string& path) const {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}
