/*
 * Shrinks or enlarges a picture by area averaging: a destination pixel is the weighted mean of the
 * source pixels its window overlaps. Products and sums are formed in long double and rounded to
 * double at fixed points, so moving a rounding step can change the resulting bytes.
 */
#include "resample_reference_support.h"

#include <cmath>

namespace {

using ext = long double;

double dbl(ext v) { return static_cast<double>(v); }

}  // namespace

void ReferenceAreaResample(const PixelBuffer& source, PixelBuffer& dest) {
    const int32_t W = source.width, H = source.height, w = dest.width, h = dest.height;
    const double rx = dbl(static_cast<ext>(w) / static_cast<ext>(W));
    const double ry = dbl(static_cast<ext>(h) / static_cast<ext>(H));
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            const ext invX = static_cast<ext>(1) / static_cast<ext>(rx);
            const ext invY = static_cast<ext>(1) / static_cast<ext>(ry);
            // With W = 3, w = 2 and j = 0, the inverse ratio is about 1.5, so the window is
            // columns 0 to 1, weighted 2/3 and 1/3.
            const int32_t x0 = static_cast<int32_t>(std::floor(invX * static_cast<ext>(j)));
            const int32_t x1 = static_cast<int32_t>(std::ceil(invX * static_cast<ext>(j + 1))) - 1;
            const int32_t y0 = static_cast<int32_t>(std::floor(invY * static_cast<ext>(i)));
            const int32_t y1 = static_cast<int32_t>(std::ceil(invY * static_cast<ext>(i + 1))) - 1;
            double SR = 0.0, SG = 0.0, SB = 0.0, SW = 0.0;
            for (int32_t y = y0; y <= y1; ++y) {
                for (int32_t x = x0; x <= x1; ++x) {
                    double wx, wy;
                    // A one-column window takes this branch, where enlargement can give a weight
                    // above 1; the division by SW cancels it.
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
                    // Rounding in the inverse ratio can push a window one past the edge; a skipped
                    // position adds nothing to SW either, so the mean stays normalised.
                    if (!(x < W && y < H)) continue;
                    const uint32_t p = source.At(x, y);
                    const ext R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF, B = p & 0xFF;
                    SR = dbl(R * wx * wy + SR);
                    SG = dbl(G * wx * wy + SG);
                    SB = dbl(B * wx * wy + SB);
                    // The cast keeps the product in long double, as R, G and B do above.
                    SW = dbl(static_cast<ext>(wx) * wy + SW);
                }
            }
            const ext sw = SW;
            const double means[3] = {dbl(SR / sw), dbl(SG / sw), dbl(SB / sw)};
            uint32_t c[3];
            for (int k = 0; k < 3; ++k) {
                const double m = means[k] > 255.0 ? 255.0 : means[k];
                // In the default rounding mode ties go to even, so 2.5 becomes 2.
                c[k] = static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(m)));
            }
            dest.At(j, i) = (c[0] << 16) | (c[1] << 8) | c[2];
        }
    }
}
