#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An image as plain memory: width × height words 0x00RRGGBB, row after row with no gap,
// row 0 being the bottom row of the image.
struct PixelBuffer {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    PixelBuffer() = default;
    // Allocates width × height zero pixels. Sizes below 1 throw std::invalid_argument;
    // memory that cannot be had throws std::bad_alloc (the byte count is computed in
    // 64 bits, so no size can wrap around).
    PixelBuffer(int32_t width, int32_t height);

    uint32_t* Row(int32_t y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const uint32_t* Row(int32_t y) const {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    uint32_t& At(int32_t x, int32_t y) { return Row(y)[x]; }
    uint32_t At(int32_t x, int32_t y) const { return Row(y)[x]; }
};
