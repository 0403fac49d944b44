#include "convert/arearesample.h"

#include <cmath>
#include <limits>

// The numeric model: every operation in 80-bit extended precision (64-bit significand,
// round to nearest even), with values stored as doubles exactly where dbl(...) is written
// below. On x86-64 `long double` is that format; anywhere else the results would differ,
// so the build stops.
static_assert(std::numeric_limits<long double>::digits == 64,
              "AreaResample needs long double with a 64-bit significand (x87 extended)");

using ext = long double;

namespace {

inline double dbl(ext v) { return static_cast<double>(v); }

int32_t FloorToInt(ext v) { return static_cast<int32_t>(std::floor(v)); }
int32_t CeilToInt(ext v) { return static_cast<int32_t>(std::ceil(v)); }

} // namespace

ResampleAxis BuildResampleAxis(int32_t sourceSize, int32_t destSize)
{
    ResampleAxis axis;
    const double r = dbl(static_cast<ext>(destSize) / static_cast<ext>(sourceSize));
    axis.ratio = r;
    // The reciprocal is formed from the stored double and stays extended.
    const ext inverse = static_cast<ext>(1) / static_cast<ext>(r);
    axis.First.resize(static_cast<size_t>(destSize));
    axis.Last.resize(static_cast<size_t>(destSize));
    axis.WeightStart.resize(static_cast<size_t>(destSize));
    for (int32_t d = 0; d < destSize; ++d) {
        const ext lo = inverse * static_cast<ext>(d);
        const ext hi = inverse * static_cast<ext>(d + 1);
        const int32_t first = FloorToInt(lo);
        const int32_t last = CeilToInt(hi) - 1;
        axis.First[d] = first;
        axis.Last[d] = last;
        axis.WeightStart[d] = axis.Weights.size();
        for (int32_t s = first; s <= last; ++s) {
            double w;
            if (s == first) {
                // From the destination cell's left edge to the source cell's right edge.
                const ext right = static_cast<ext>(r) * static_cast<ext>(s + 1);
                w = dbl(right - static_cast<ext>(d));
            } else if (s == last) {
                // From the source cell's left edge to the destination cell's right edge.
                const ext left = static_cast<ext>(r) * static_cast<ext>(s);
                w = dbl(static_cast<ext>(d + 1) - left);
            } else {
                w = r;
            }
            axis.Weights.push_back(w);
        }
    }
    return axis;
}

namespace {

// Rounds a mean half to even after the upper clamp; means never fall below -0.5.
uint32_t ChannelOf(double mean)
{
    if (mean > 255.0)
        mean = 255.0;
    return static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(mean)));
}

} // namespace

void AreaResample(const PixelBuffer& source, PixelBuffer& dest)
{
    const int32_t W = source.width, H = source.height;
    const int32_t w = dest.width, h = dest.height;
    const ResampleAxis cols = BuildResampleAxis(W, w);
    const ResampleAxis rows = BuildResampleAxis(H, h);

    for (int32_t i = 0; i < h; ++i) {
        const int32_t y0 = rows.First[i], y1 = rows.Last[i];
        const double* wys = rows.Weights.data() + rows.WeightStart[i];
        uint32_t* out = dest.Row(i);
        for (int32_t j = 0; j < w; ++j) {
            const int32_t x0 = cols.First[j], x1 = cols.Last[j];
            const double* wxs = cols.Weights.data() + cols.WeightStart[j];
            double SR = 0.0, SG = 0.0, SB = 0.0, SW = 0.0;
            for (int32_t y = y0; y <= y1; ++y) {
                if (y >= H)
                    continue; // beyond the top edge: adds nothing
                const ext wy = wys[y - y0];
                const uint32_t* src = source.Row(y);
                for (int32_t x = x0; x <= x1; ++x) {
                    if (x >= W)
                        continue; // beyond the right edge: adds nothing
                    const ext wx = wxs[x - x0];
                    const uint32_t p = src[x];
                    const ext R = static_cast<ext>((p >> 16) & 0xFFu);
                    const ext G = static_cast<ext>((p >> 8) & 0xFFu);
                    const ext B = static_cast<ext>(p & 0xFFu);
                    SR = dbl(R * wx * wy + static_cast<ext>(SR));
                    SG = dbl(G * wx * wy + static_cast<ext>(SG));
                    SB = dbl(B * wx * wy + static_cast<ext>(SB));
                    SW = dbl(wx * wy + static_cast<ext>(SW));
                }
            }
            const ext sw = SW;
            const uint32_t r = ChannelOf(dbl(static_cast<ext>(SR) / sw));
            const uint32_t g = ChannelOf(dbl(static_cast<ext>(SG) / sw));
            const uint32_t b = ChannelOf(dbl(static_cast<ext>(SB) / sw));
            out[j] = (r << 16) | (g << 8) | b;
        }
    }
}
