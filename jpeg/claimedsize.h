#pragma once

#include <cstdint>
#include <string>

// What a JPEG file's bytes can describe, against the picture its header claims. Every DCT block
// of a complete file costs at least one bit of entropy-coded data: its DC code in the first scan
// that covers its component (a Huffman code is one bit at the least; a baseline block adds an
// end-of-block code). So a file of N bytes describes at most 8·N blocks, whatever it claims, and
// a header that claims more blocks belongs to a file that cannot be whole. Decoding memory that
// grows with the claimed size (a progressive file's coefficient buffer, a picture kept whole,
// the upright picture of a turned photo) is checked against this before it is allocated.
// Measured with bench/claimedsize: the 39 photographs of the wallpaper corpus spend 8.0 bits a
// block at the fewest (median 44), 8.3 (median 37) made progressive; a picture of one flat grey,
// the least any encoder here spends, 2.0. So the rule never refuses a whole file; a file of N
// bytes can still make a decode take 1024·N bytes of coefficients (128 bytes a block).
namespace claimedsize {

// Memory a decode may take without the file proving by its size that it can describe it.
inline constexpr uint64_t kUnprovenMemory = uint64_t{64} << 20;

// Whether fileBytes can describe `blocks` DCT blocks.
inline bool CanDescribe(uint64_t blocks, uint64_t fileBytes) { return blocks / 8 <= fileBytes; }

// Whether a decode that needs `memory` bytes for a picture of `blocks` blocks, from a file of
// fileBytes, is refused.
inline bool Refused(uint64_t memory, uint64_t blocks, uint64_t fileBytes) {
    return memory > kUnprovenMemory && !CanDescribe(blocks, fileBytes);
}

// The failure text: what the file claims and how few bytes it holds.
std::string RefusalText(uint32_t width, uint32_t height, uint64_t fileBytes);

// The most memory libjpeg may take for one decode (its max_memory_to_use): half of the machine's
// memory, or the process's address-space or data limit when lower. A larger coefficient buffer
// then fails with libjpeg's own error instead of the system running out of memory.
uint64_t LibjpegMemoryLimit();

}  // namespace claimedsize
