#pragma once

#include <cstdint>

// A sample with alpha composited over white, in integers, so that any reader of the format can
// compute the same byte: (c·a + 255·(255−a) + 127) / 255 for sample c and alpha a.
inline uint8_t OverWhite(uint32_t c, uint32_t a) {
    return static_cast<uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// A row of width pixels of red, green, blue, alpha composited over white into red, green, blue.
// rgb may be rgba itself: each pixel is written no further than it was read.
inline void RowOverWhite(const uint8_t* rgba, uint8_t* rgb, int32_t width) {
    for (int32_t x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        const uint32_t a = rgba[3];
        rgb[0] = OverWhite(rgba[0], a);
        rgb[1] = OverWhite(rgba[1], a);
        rgb[2] = OverWhite(rgba[2], a);
    }
}
