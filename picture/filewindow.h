#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/openedfile.h"

// Reads an opened file by position through one buffer of kSize bytes, for readers that ask for a
// few bytes at a time (a box header, a length field): a read inside the buffered window costs no
// call to the system, and memory stays the window's whatever the file's size.
class FileWindow {
public:
    static constexpr std::size_t kSize = 64 * 1024;

    explicit FileWindow(const OpenedFile& file) : file_(file) {}

    const OpenedFile& File() const { return file_; }

    // Reads up to n bytes at offset, as many as the file has there (fewer only at its end).
    // Throws as OpenedFile::ReadAt does.
    std::size_t ReadAt(uint64_t offset, uint8_t* into, std::size_t n);

private:
    const OpenedFile& file_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;  // the file offset of buffer_'s first byte
};
