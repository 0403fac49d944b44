#pragma once

#include <cstdint>

// What memory this process can have, for the limits that keep a photo from taking more than
// the machine gives (claimedsize::LibjpegMemoryLimit, PhotoBatch::DefaultMemoryBudget). Asked
// anew on each call: a test may lower its limits in a child after the parent decoded.
namespace memorysize {

// The machine's physical memory in bytes, or UINT64_MAX when the system does not say.
uint64_t Physical();

// The lower of the process's address-space and data limits, or UINT64_MAX when neither is set.
uint64_t ProcessLimit();

}  // namespace memorysize
