/*
 * Fills an anonymous file and keeps its descriptor open for the object's life, because the path
 * goes through that descriptor.
 */
#include "memoryfile.h"

#include <cerrno>

#include <sys/mman.h>
#include <unistd.h>

#include "fuzztarget.h"

MemoryFile::MemoryFile(const uint8_t* data, std::size_t size)
    : fd_(::memfd_create("kavrino-fuzz", MFD_CLOEXEC)), path_("/proc/self/fd/" + std::to_string(fd_)) {
    if (fd_ < 0) FuzzFault("memfd_create failed");
    std::size_t done = 0;
    // One write may take only part of the bytes, so each pass resumes at done.
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) FuzzFault("cannot fill a memory file");
        done += static_cast<std::size_t>(n);
    }
}

MemoryFile::~MemoryFile() { ::close(fd_); }
