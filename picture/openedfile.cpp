/*
 * Owns the descriptor until destruction and reads by absolute position, so reads never move the
 * descriptor's own offset.
 */
#include "picture/openedfile.h"

#include <cerrno>

#include <unistd.h>

#include "jpeg/convertmessages.h"
#include "jpeg/jpegfailure.h"

OpenedFile::~OpenedFile() { ::close(fd_); }

std::size_t OpenedFile::ReadAt(uint64_t offset, uint8_t* into, std::size_t n) const {
    std::size_t got = 0;
    // The size taken at opening caps the read: 20 bytes asked at offset 90 of 100 give 10.
    while (got < n && offset + got < size_) {
        const ssize_t r = ::pread(fd_, into + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw JpegFailure(kStreamReadError, FailureFacts{.cause = FailureFacts::Cause::ReadError});
        if (r == 0) break;  // the file shrank since it was opened: its end is here
        got += static_cast<std::size_t>(r);
    }
    return got;
}
