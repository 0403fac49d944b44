#pragma once

#include <mutex>
#include <string>
#include <vector>

// The temporary files this process is writing beside their destinations. A file is made,
// renamed over its destination or removed only under the one lock, so that an interrupted
// program (process/interruptguard.h) can remove every one still here and end, and no output is left
// half-written: each destination is either the old file or the new one, whole.
class PendingFiles {
public:
    static PendingFiles& Instance();

    // Every temporary file's name: this, then six letters or digits.
    static constexpr const char* kTemporaryPrefix = ".kavrino-";

    // Creates a new empty file in dest's folder (named kTemporaryPrefix and six letters or
    // digits, whatever the length of dest's own name), for writing, with the mode that a new
    // file gets from the file-creation mask; returns its descriptor and sets temp to its path,
    // or returns -1 with errno set.
    int Create(const std::string& dest, std::string& temp);
    // Renames temp over dest; false (errno set) when that fails, and temp is still there.
    bool Commit(const std::string& temp, const std::string& dest);
    // Removes temp.
    void Discard(const std::string& temp);

    // Removes every file still here and ends the process with status, at once (_exit). Holds the
    // lock to the end, so no other thread renames or creates a file meanwhile.
    [[noreturn]] void RemoveAllAndExit(int status);

private:
    PendingFiles() = default;
    void Forget(const std::string& temp);

    std::mutex mutex_;
    std::vector<std::string> paths_;
};
