#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// What the file system says about a path when a batch is planned: where its folder really is,
// and which file it names. Planning asks only through this class, so a test can pass its own
// to count the questions or to answer them without files.
class FileIdentity {
public:
    struct Id {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Id&) const = default;
    };

    virtual ~FileIdentity() = default;
    // The folder's canonical path with every link resolved (realpath), or nothing when it
    // cannot be resolved.
    virtual std::optional<std::string> CanonicalFolder(const std::string& folder) const;
    // The device and inode of the file that path names, links followed, or nothing when there
    // is none, with errno saying why.
    virtual std::optional<Id> IdOf(const std::string& path) const;
    // Whether anything is at path itself, a link included, even one that leads nowhere.
    virtual bool Exists(const std::string& path) const;
};
