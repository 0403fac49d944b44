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
//
// The same rule bounds work. Decoding costs every claimed row, data or not (a file cut short
// decodes to a grey rest), so a header that claims more blocks than the bytes describe and a
// picture above kUnprovenPixels is refused before any row is decoded: 2^26 pixels from an 810-byte
// file cost 0.4 s of processor time here to 1920 x 1080, while 65500 x 65500 from 759 bytes cost
// 21 s. And each scan of a file of several scans is a pass over the whole coefficient buffer
// whatever few bytes it has (an end-of-band run covers 32767 blocks in two or three bytes), so
// such a file may read at most kScanBlocksPerByte scan-blocks (scans × blocks) a byte. Measured
// with bench/claimedsize (bench/RESULTS.md): the wallpaper photographs made progressive read at
// most 9.7 scan-blocks a byte (median 2.2), the same encoded anew by cjpeg -progressive 9.0, a flat
// picture (the fewest bytes an encoder spends, 2 bits a block over cjpeg's ten scans) 39.7. A
// scan-block costs about 30 ns here, so 256 keeps 6.4 times the flattest file's need and 26 times
// the photographs', and a file of 64 KB reads at most 16.8 million scan-blocks: 1.0 s with its
// output, at worst.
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

// Pictures that may be decoded without the file proving by its size that it can describe them.
inline constexpr uint64_t kUnprovenPixels = uint64_t{1} << 26;

// Whether decoding a picture of `pixels` claimed pixels in `blocks` blocks, from a file of
// fileBytes, is refused for the work it would cost.
inline bool WorkRefused(uint64_t pixels, uint64_t blocks, uint64_t fileBytes) {
    return pixels > kUnprovenPixels && !CanDescribe(blocks, fileBytes);
}

// Scans × blocks that a file of several scans may read for each of its bytes.
inline constexpr uint64_t kScanBlocksPerByte = 256;

// The most scans a file of fileBytes may have for a picture of `blocks` blocks: at least one,
// since a single pass costs no more than the picture's rows.
inline uint64_t ScansWithin(uint64_t blocks, uint64_t fileBytes) {
    if (blocks == 0) return UINT64_MAX;
    const uint64_t work = fileBytes > UINT64_MAX / kScanBlocksPerByte ? UINT64_MAX : fileBytes * kScanBlocksPerByte;
    return work / blocks > 0 ? work / blocks : 1;
}

// The failure text: what the file claims and how few bytes it holds.
std::string RefusalText(uint32_t width, uint32_t height, uint64_t fileBytes);

// The most memory libjpeg may take for one decode (its max_memory_to_use): half of the machine's
// memory, or the process's address-space or data limit when lower. A larger coefficient buffer
// then fails with libjpeg's own error instead of the system running out of memory.
uint64_t LibjpegMemoryLimit();

}  // namespace claimedsize
