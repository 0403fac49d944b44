#pragma once
// Holds the one lock that every writer of an INI file shared by several running windows takes
// around its read, change and write, so that no window's write replaces the file with a copy
// read before another window's write, and a read followed by a write (the serial counter's
// reservation) sees no other writer in between. Readers of single values need no lock: each
// write renames a whole new file into place.
//
// The lock is flock() on "<ini path>.lock", never on the INI file itself, which every write
// replaces by rename. The lock file is opened without following a link and must be a regular
// file; it is made private to the user (0600) so that no one else can take the lock, and it is
// never removed, because removing a lock file lets two holders meet on two different files.

#include <QString>
#include <chrono>

class IniFileLock {
public:
    // Takes the lock, waiting at most `patience` for another holder to let it go (a window
    // holds it for one file write; a longer wait means a stopped or hung process, and the
    // window must not hang with it). Throws IniWriteError(iniPath) when the lock file cannot
    // be made or opened as a regular file, or the lock is not had in time.
    explicit IniFileLock(const QString& iniPath, std::chrono::milliseconds patience = std::chrono::seconds(5));
    ~IniFileLock();
    IniFileLock(const IniFileLock&) = delete;
    IniFileLock& operator=(const IniFileLock&) = delete;

    // The lock file of an INI file.
    static QString PathFor(const QString& iniPath);

private:
    int fd_ = -1;
};
