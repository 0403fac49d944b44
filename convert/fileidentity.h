#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jpeg/openfolder.h"

// What the file system says about paths and folders when a batch is planned: which file a path
// names, what a folder holds. Planning asks only through this class, so a test can pass its own
// to count the questions or to answer them without files.
class FileIdentity {
public:
    struct Id {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Id&) const = default;
    };

    virtual ~FileIdentity() = default;
    // The device and inode of the file or folder that path names, links followed, or nothing
    // when there is none, with errno saying why.
    virtual std::optional<Id> IdOf(const std::string& path) const;
    // The same for name in an open folder.
    virtual std::optional<Id> IdAt(const OpenFolder& folder, const std::string& name) const;
    // Whether anything is at name in folder itself, a link included, even one that leads nowhere.
    virtual bool ExistsAt(const OpenFolder& folder, const std::string& name) const;
    // Every name the folder lists, or nothing when it cannot be listed.
    virtual std::optional<std::vector<std::string>> NamesIn(const OpenFolder& folder) const;
    // Opens path as a folder that outputs are written into (OpenFolder::Open).
    virtual std::shared_ptr<const OpenFolder> OpenForOutput(const std::string& path) const;
};
