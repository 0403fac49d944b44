#pragma once
// Bytes as a file that lives in memory only (memfd_create), named by a path that every open()
// and stat() takes, /proc/self/fd/N: for the readers that take a path. Each input gets its own,
// so nothing is left behind and no disk is touched.

#include <cstddef>
#include <cstdint>
#include <string>

class MemoryFile {
public:
    // Aborts through FuzzFault when the system gives no such file.
    MemoryFile(const uint8_t* data, std::size_t size);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    int fd_;
    std::string path_;
};
