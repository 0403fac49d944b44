/*
 * Validates an image's dimensions in 64-bit arithmetic before allocating its zeroed pixels.
 */
#include "resample/pixelbuffer.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>

PixelBuffer::PixelBuffer(int32_t w, int32_t h) {
    if (w < 1 || h < 1) throw std::invalid_argument("PixelBuffer: width and height must be at least 1");
    // (2^31 - 1)^2 × 4 is still below 2^64, so this product cannot overflow.
    const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u;
    const uint64_t limit =
        std::min<uint64_t>(std::numeric_limits<ptrdiff_t>::max(), pixels.max_size() * sizeof(uint32_t));
    // Beyond max_size() assign would throw std::length_error, so this check keeps every oversize
    // failure a std::bad_alloc; 2147483647 × 2147483647, nearly 2^64 bytes, stops here.
    if (bytes > limit) throw std::bad_alloc();
    pixels.assign(static_cast<size_t>(bytes / 4u), 0u);
    width = w;
    height = h;
}
