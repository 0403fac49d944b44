#pragma once

#include <cstdint>

#include "jpeg/claimedsize.h"

// What a PNG file's bytes can describe, against the picture its header claims. The image data is
// one zlib stream of filtered rows (a filter byte, then the row's bytes, for every row of every
// interlace pass), and deflate expands at most 1032:1: its longest copy, 258 bytes, costs at least
// two bits, a length code and a distance code of one bit each. So a file of N bytes holds at most
// 1032·N bytes of rows, whatever its header claims; zlib at level 9 makes 64 MiB of zeros into
// 65238 bytes (1028.7:1), 1 MiB into 1039. A whole file always passes the rule, and a header that
// claims more rows belongs to a file that cannot be whole.
//
// Every claimed row costs its decode, data or not (a file cut short gives a grey rest), so, as for
// a JPEG (jpeg/claimedsize.h), a claim that the bytes cannot hold is refused before any row when
// its decode would take more than claimedsize::kUnprovenMemory or more than
// claimedsize::kUnprovenPixels pixels. A PNG file of 1 KB can then make a decode take no more
// than 64 MiB, nor more than 2^26 pixels of work.
namespace deflatebound {

// The most bytes one byte of a deflate stream expands to.
inline constexpr uint64_t kMostExpansion = 1032;

// The most bytes a deflate stream within fileBytes can inflate to (saturating).
inline uint64_t MostInflated(uint64_t fileBytes) {
    return fileBytes > UINT64_MAX / kMostExpansion ? UINT64_MAX : fileBytes * kMostExpansion;
}

// Whether fileBytes can hold a deflate stream that inflates to `inflatedBytes`.
inline bool CanHold(uint64_t inflatedBytes, uint64_t fileBytes) { return inflatedBytes / kMostExpansion <= fileBytes; }

// The bytes of filtered rows that a PNG image of width x height, bitsPerPixel bits a pixel as
// stored, inflates to: a filter byte and the packed samples of each row, of each of Adam7's seven
// passes when interlaced (a pass without columns has no rows). UINT64_MAX when it does not fit.
inline uint64_t PngImageDataBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel, bool interlaced) {
    struct Pass {
        uint64_t x0, dx, y0, dy;
    };
    static constexpr Pass kWhole[] = {{0, 1, 0, 1}};
    static constexpr Pass kAdam7[] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                      {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    if (bitsPerPixel == 0) return 0;
    const Pass* passes = interlaced ? kAdam7 : kWhole;
    const int count = interlaced ? 7 : 1;
    uint64_t total = 0;
    for (int p = 0; p < count; ++p) {
        const Pass& pass = passes[p];
        const uint64_t columns = width > pass.x0 ? (width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        const uint64_t rows = height > pass.y0 ? (height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        if (columns == 0 || rows == 0) continue;
        if (columns > (UINT64_MAX - 8) / bitsPerPixel) return UINT64_MAX;
        const uint64_t rowBytes = 1 + (columns * bitsPerPixel + 7) / 8;
        if (rows > (UINT64_MAX - total) / rowBytes) return UINT64_MAX;
        total += rows * rowBytes;
    }
    return total;
}

// Whether a PNG decode of `pixels` claimed pixels that needs `memory` bytes, whose image data
// inflates to imageDataBytes, is refused for a file of fileBytes.
inline bool PngClaimRefused(uint64_t memory, uint64_t pixels, uint64_t imageDataBytes, uint64_t fileBytes) {
    return !CanHold(imageDataBytes, fileBytes) &&
           (memory > claimedsize::kUnprovenMemory || pixels > claimedsize::kUnprovenPixels);
}

}  // namespace deflatebound
