#include "jpeg/claimedsize.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "jpeg/convertmessages.h"

namespace claimedsize {

std::string RefusalText(uint32_t width, uint32_t height, uint64_t fileBytes) {
    return std::string(kClaimTooLargePrefix) + std::to_string(width) + " x " + std::to_string(height) +
           kClaimTooLargeMiddle + std::to_string(fileBytes) + kClaimTooLargeSuffix;
}

uint64_t LibjpegMemoryLimit() {
    // Asked anew each time: a test may lower its limits in a child after the parent decoded.
    uint64_t memory = UINT64_MAX;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit;
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            memory = std::min<uint64_t>(memory, limit.rlim_cur);
    }
    return memory;
}

}  // namespace claimedsize
