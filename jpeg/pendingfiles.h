#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The new files this process is writing beside their destinations, and the names they take. A
// file is made, named, renamed over its destination or removed only under the one lock, so
// that an interrupted program (process/interruptguard.h) can remove every temporary file still
// here and end, and no output is left half-written: each destination is either the old file or
// the new one, whole. jpeg/outputfile.h decides which of these steps an output takes.
class PendingFiles {
public:
    static PendingFiles& Instance();

    // Every temporary file's name: this, then six letters or digits.
    static constexpr const char* kTemporaryPrefix = ".kavrino-";

    // The folder part of dest, ending in "/" ("./" for a bare name): where its new file is made.
    static std::string FolderOf(const std::string& dest);

    // Opens a new file without a name (O_TMPFILE) in dest's folder, for writing, with the mode
    // that a new file gets from the file-creation mask; returns its descriptor, or -1 with
    // errno set. EOPNOTSUPP when this system cannot make or later name such a file there (the
    // file system has none, or /proc is missing): the caller then uses Create.
    int CreateNameless(const std::string& dest);
    // Creates a new empty file in dest's folder (named kTemporaryPrefix and six letters or
    // digits, whatever the length of dest's own name), for writing, with the mode that a new
    // file gets from the file-creation mask; returns its descriptor and sets temp to its path,
    // or returns -1 with errno set.
    int Create(const std::string& dest, std::string& temp);
    // Gives the nameless file open as fd a temporary name beside dest, as Create would have
    // chosen it, and sets temp to it; false (errno set) when that fails.
    bool Name(int fd, const std::string& dest, std::string& temp);
    // Gives the nameless file open as fd the name dest; false (errno set) when that fails,
    // EEXIST when something is there.
    bool NameAs(int fd, const std::string& dest);
    // Renames temp over dest; false (errno set) when that fails, and temp is still there.
    bool Commit(const std::string& temp, const std::string& dest);
    // Renames temp to dest only while nothing is at dest, in one step that no file appearing
    // meanwhile can slip between; false (errno set, EEXIST when something is there) when that
    // fails, and temp is still there.
    bool CommitNew(const std::string& temp, const std::string& dest);
    // Removes temp.
    void Discard(const std::string& temp);

    // Removes every temporary file still here and ends the process with status, at once
    // (_exit); a nameless file goes with the process. Holds the lock to the end, so no other
    // thread names, renames or creates a file meanwhile.
    [[noreturn]] void RemoveAllAndExit(int status);

private:
    PendingFiles() = default;
    // Under the lock: tries fresh temporary names in dest's folder with make, which makes the
    // file at the name it is given or fails with errno set, until one is not taken; the name
    // made is kept in the list and set in temp.
    bool MakeTemporary(const std::string& dest, std::string& temp, const std::function<bool(const char*)>& make);
    void Forget(const std::string& temp);

    std::mutex mutex_;
    std::vector<std::string> paths_;
};
