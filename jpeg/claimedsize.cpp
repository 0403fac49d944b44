/*
 * Words the refusal of an oversized claim and, independently of that, derives libjpeg's memory cap
 * afresh on each call.
 */
#include "jpeg/claimedsize.h"

#include <algorithm>

#include "jpeg/convertmessages.h"
#include "jpeg/memorysize.h"

namespace claimedsize {

std::string RefusalText(uint32_t width, uint32_t height, uint64_t fileBytes) {
    return std::string(kClaimTooLargePrefix) + std::to_string(width) + " x " + std::to_string(height) +
           kClaimTooLargeMiddle + std::to_string(fileBytes) + kClaimTooLargeSuffix;
}

uint64_t LibjpegMemoryLimit() {
    const uint64_t physical = memorysize::Physical();
    // UINT64_MAX stays unhalved, so the process limit alone then decides; 8 GiB physical under a 6
    // GiB limit gives 4 GiB.
    return std::min(physical == UINT64_MAX ? physical : physical / 2, memorysize::ProcessLimit());
}

}  // namespace claimedsize
