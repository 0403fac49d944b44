#pragma once

#include <cstddef>
#include <cstdint>

// A regular file opened for reading, closed with the object: the descriptor a format's reader
// reads from by position, and the file's size as it was when opened. Memory follows what the
// reader asks for at a time, never the file's size.
class OpenedFile {
public:
    OpenedFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    int Fd() const { return fd_; }
    uint64_t Size() const { return size_; }

    // Reads up to n bytes at offset, as many as the file has there (fewer only at its end).
    // A read the system refuses throws JpegFailure (FailureFacts::Cause::ReadError).
    std::size_t ReadAt(uint64_t offset, uint8_t* into, std::size_t n) const;

private:
    int fd_;
    uint64_t size_;
};
