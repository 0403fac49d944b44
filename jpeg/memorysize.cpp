/*
 * Turns sysconf page counts and getrlimit soft limits into byte counts, keeping no state between
 * calls.
 */
#include "jpeg/memorysize.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace memorysize {

uint64_t Physical() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    // Widened before multiplying, since a 32-bit long would overflow: 1048576 pages of 4096 bytes
    // make 4294967296.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t ProcessLimit() {
    uint64_t memory = UINT64_MAX;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit;
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            memory = std::min<uint64_t>(memory, limit.rlim_cur);
    }
    return memory;
}

}  // namespace memorysize
