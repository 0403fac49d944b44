#pragma once

#include <cstdint>

#include "jpeg/claimedsize.h"

// What a HEIF or AVIF file's bytes can describe, against the pictures its boxes claim that a
// decode makes (picture/heiflayout.h), in the shape of the JPEG rule (jpeg/claimedsize.h): a
// decode above either unproven limit (kUnprovenMemory, kUnprovenPixels) is refused when the file
// is smaller than the fewest bytes that could describe its pictures.
//
// HEVC and AV1 code a flat picture in very few bytes, so those rates are measured rather than
// derived: bench/heifclaims (bench/RESULTS.md) encodes flat pictures of 64 x 64 to 8192 x 8192
// and gradients and noise to 2048 x 2048 with heif-enc, x265 and aom at qualities 0 to 100 and
// lossless. The densest HEVC was a flat 8192 x 8192 picture at quality 0: 4 389 pixels a byte
// of coded data (4 288 a byte of file); the densest AV1 the same picture in 984 bytes: 93 990
// pixels a byte of coded data (68 200 a byte of file; a file's own boxes take some 270 bytes).
// Each bound keeps about 7.5 and 5.6 times that, so a 1 KB AVIF can describe at most 537 million
// pixels (23 170 x 23 170; 30000 x 30000 needs 1717 bytes) and a 1 KB HEIC 33 million.
//
// Those rates alone would still let a file of a few hundred bytes take gigabytes: the decoders
// allocate a whole picture before its data runs out. So a decode above kUnprovenMemory also needs
// a file of at least one byte for every kMemoryPerByte bytes it takes: a file of N KB never makes a
// decode take more than N x 64 MiB. This refuses only the flattest pictures that no camera makes:
// a decode takes 13 to 21 bytes a pixel (picture/heifsource.cpp), so above 64 MiB the limit is
// 3 000 to 5 000 pixels a byte, which the measured quality-0 flat and gradient files pass and every
// file at quality 50 or above (1 682 pixels a byte at the densest) stays under.
//
// A grid's or an overlay's canvas is made of its inputs' pictures; what none of them covers is
// described by nothing but the canvas's stated size (an overlay's fill colour, or a claim), and
// counts as the JPEG rule counts a picture's blocks: 8 blocks of 64 pixels a byte.
namespace heifclaims {

inline constexpr uint64_t kHevcPixelsPerByte = uint64_t{1} << 15;
inline constexpr uint64_t kAv1PixelsPerByte = uint64_t{1} << 19;
inline constexpr uint64_t kUncoveredPixelsPerByte = 8 * 64;
inline constexpr uint64_t kMemoryPerByte = claimedsize::kUnprovenMemory / 1024;

// Whether a decode that makes `pixels` pixels and needs `memory` bytes, from a file of fileBytes
// that its pictures need at least leastBytes to describe, is refused.
inline bool Refused(uint64_t memory, uint64_t pixels, uint64_t leastBytes, uint64_t fileBytes) {
    const bool unproven = memory > claimedsize::kUnprovenMemory || pixels > claimedsize::kUnprovenPixels;
    const bool tooDense = memory > claimedsize::kUnprovenMemory && memory / kMemoryPerByte > fileBytes;
    return unproven && (leastBytes > fileBytes || tooDense);
}

}  // namespace heifclaims
