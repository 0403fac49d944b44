#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

// The new files this process is writing beside their destinations, and the names they take. A
// file is made, named, renamed over its destination or removed only under the one lock, so
// that an interrupted program (process/interruptguard.h) can remove every temporary file still
// here and end, and no file is left half-written: each destination is either the old file or
// the new one, whole. jpeg/outputfile.h decides which of these steps an output takes; the
// settings file (platform/inifile.cpp) takes a temporary name and a rename.
//
// Every step is relative to a folder's descriptor (jpeg/openfolder.h), which the caller keeps
// open for as long as a file of it is pending here, and every name is a name in that folder.
class PendingFiles {
public:
    static PendingFiles& Instance();

    // Every temporary file's name: this, then six letters or digits.
    static constexpr const char* kTemporaryPrefix = ".kavrino-";

    // Opens a new file without a name (O_TMPFILE) in folder, for writing, with the mode that a
    // new file gets from the file-creation mask; returns its descriptor, or -1 with errno set.
    // EOPNOTSUPP when this system cannot make or later name such a file there (the file system
    // has none, or /proc is missing): the caller then uses Create.
    int CreateNameless(int folder);
    // Creates a new empty file in folder (named kTemporaryPrefix and six letters or digits,
    // whatever the length of the destination's own name), for writing, with mode less the
    // file-creation mask; returns its descriptor and sets temp to its name, or returns -1 with
    // errno set.
    int Create(int folder, std::string& temp, mode_t mode = 0666);
    // Gives the nameless file open as fd a temporary name in folder, as Create would have
    // chosen it, and sets temp to it; false (errno set) when that fails.
    bool Name(int fd, int folder, std::string& temp);
    // Gives the nameless file open as fd the name `name` in folder; false (errno set) when that
    // fails, EEXIST when something is there.
    bool NameAs(int fd, int folder, const std::string& name);
    // Renames temp over name; false (errno set) when that fails, and temp is still there.
    bool Commit(int folder, const std::string& temp, const std::string& name);
    // Renames temp to name only while nothing is at name: false (errno set, EEXIST when
    // something is there) when that fails, and temp is still there. Where the file system has
    // a no-replace rename, that is the one step; where it has hard links instead, a link, which
    // is just as atomic; where it has neither (FAT and exFAT), name is first made as an empty
    // placeholder with O_EXCL, which only a free name takes, and temp is renamed over it.
    bool CommitNew(int folder, const std::string& temp, const std::string& name);
    // Removes temp.
    void Discard(int folder, const std::string& temp);

    // Removes every temporary file still here and ends the process with status, at once
    // (_exit); a nameless file goes with the process. Holds the lock to the end, so no other
    // thread names, renames or creates a file meanwhile.
    [[noreturn]] void RemoveAllAndExit(int status);

private:
    struct Entry {
        int folder;
        std::string name;
        bool operator==(const Entry&) const = default;
    };

    PendingFiles() = default;
    // Under the lock: tries fresh temporary names in folder with make, which makes the file at
    // the name it is given or fails with errno set, until one is not taken; the name made is
    // kept in the list and set in temp.
    bool MakeTemporary(int folder, std::string& temp, const std::function<bool(const char*)>& make);
    // Under the lock: takes name in folder with a placeholder, then renames temp over it.
    bool CommitOverPlaceholder(int folder, const std::string& temp, const std::string& name);
    void Forget(int folder, const std::string& name);

    std::mutex mutex_;
    std::vector<Entry> entries_;
};
