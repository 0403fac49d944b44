/*
 * Computes each destination pixel as the weighted mean of the source pixels in its window, for the
 * low three bytes of a pixel separately. The caller must size dest beforehand, since the scale
 * comes from the two buffers' dimensions. Each ratio is rounded to double once, and the windows
 * and edge weights then follow from that rounded value. The template does the work;
 * ReferenceAreaResample passes its arguments on with Extended as the type.
 */
#include "resample_reference_support.h"

#include <cmath>

#include "resample/extended.h"

template <class Ext>
void ReferenceAreaResampleIn(const PixelBuffer& source, PixelBuffer& dest) {
    using ext = Ext;
    const auto dbl = [](ext v) { return ToDouble(v); };
    const int32_t W = source.width, H = source.height, w = dest.width, h = dest.height;
    // Rounding to double here shapes the result: the reciprocals below invert the rounded ratio,
    // so 1 / rx can differ slightly from W / w.
    const double rx = dbl(static_cast<ext>(w) / static_cast<ext>(W));
    const double ry = dbl(static_cast<ext>(h) / static_cast<ext>(H));
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            const ext invX = static_cast<ext>(1) / static_cast<ext>(rx);
            const ext invY = static_cast<ext>(1) / static_cast<ext>(ry);
            const int32_t x0 = FloorToInt32(invX * static_cast<ext>(j));
            const int32_t x1 = CeilToInt32(invX * static_cast<ext>(j + 1)) - 1;
            const int32_t y0 = FloorToInt32(invY * static_cast<ext>(i));
            const int32_t y1 = CeilToInt32(invY * static_cast<ext>(i + 1)) - 1;
            double SR = 0.0, SG = 0.0, SB = 0.0, SW = 0.0;
            for (int32_t y = y0; y <= y1; ++y) {
                for (int32_t x = x0; x <= x1; ++x) {
                    double wx, wy;
                    // In a window of one column this branch wins and wx may exceed the true
                    // overlap: W = 1, w = 2, j = 0 gives 2. The division by SW cancels it.
                    if (x == x0)
                        wx = dbl(static_cast<ext>(rx) * static_cast<ext>(x + 1) - static_cast<ext>(j));
                    else if (x == x1)
                        wx = dbl(static_cast<ext>(j + 1) - static_cast<ext>(rx) * static_cast<ext>(x));
                    else
                        wx = rx;
                    if (y == y0)
                        wy = dbl(static_cast<ext>(ry) * static_cast<ext>(y + 1) - static_cast<ext>(i));
                    else if (y == y1)
                        wy = dbl(static_cast<ext>(i + 1) - static_cast<ext>(ry) * static_cast<ext>(y));
                    else
                        wy = ry;
                    // Rounding can push a window past the edge. With W = 3 and w = 2, rx lies just
                    // below 2/3, so for j = 1 the upper bound is just above 3 and x1 becomes 3.
                    if (!(x < W && y < H)) continue;
                    const uint32_t p = source.At(x, y);
                    const ext R(static_cast<int32_t>((p >> 16) & 0xFF));
                    const ext G(static_cast<int32_t>((p >> 8) & 0xFF));
                    const ext B(static_cast<int32_t>(p & 0xFF));
                    const ext WX(wx), WY(wy);
                    // Every sum goes back to double after each source pixel, so the order of the
                    // loops and of the factors can affect the last bits.
                    SR = dbl(R * WX * WY + static_cast<ext>(SR));
                    SG = dbl(G * WX * WY + static_cast<ext>(SG));
                    SB = dbl(B * WX * WY + static_cast<ext>(SB));
                    SW = dbl(WX * WY + static_cast<ext>(SW));
                }
            }
            const ext sw(SW);
            const double means[3] = {dbl(static_cast<ext>(SR) / sw), dbl(static_cast<ext>(SG) / sw),
                                     dbl(static_cast<ext>(SB) / sw)};
            uint32_t c[3];
            for (int k = 0; k < 3; ++k) {
                // nearbyint follows the current rounding mode; by default halves go to even, so
                // 2.5 gives 2.
                const double m = means[k] > 255.0 ? 255.0 : means[k];
                c[k] = static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(m)));
            }
            dest.At(j, i) = (c[0] << 16) | (c[1] << 8) | c[2];
        }
    }
}

// The template's body is in this .cpp, so other files can link only against the instantiations
// listed here.
template void ReferenceAreaResampleIn<SoftExtended>(const PixelBuffer&, PixelBuffer&);
#if LDBL_MANT_DIG == 64
template void ReferenceAreaResampleIn<long double>(const PixelBuffer&, PixelBuffer&);
#endif

void ReferenceAreaResample(const PixelBuffer& source, PixelBuffer& dest) {
    ReferenceAreaResampleIn<Extended>(source, dest);
}
