#include "batch/fitsize.h"

#include <algorithm>

namespace {

// numerator / denominator rounded half up, at least 1. JPEG sides (at most 65535) times the box's
// (at most 10000 from the arguments, but any int32_t here) stay far inside 64 bits.
std::int32_t RoundedSide(std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t side = (2 * numerator + denominator) / (2 * denominator);
    return static_cast<std::int32_t>(std::max<std::int64_t>(side, 1));
}

}  // namespace

FitSize FitInto(std::int32_t width, std::int32_t height, std::int32_t boxWidth, std::int32_t boxHeight,
                bool noEnlarge) {
    const std::int64_t w = std::max(width, 1), h = std::max(height, 1);
    const std::int64_t bw = std::max(boxWidth, 1), bh = std::max(boxHeight, 1);
    if (noEnlarge && w <= bw && h <= bh) return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    if (w * bh >= h * bw) return {static_cast<std::int32_t>(bw), RoundedSide(h * bw, w)};
    return {RoundedSide(w * bh, h), static_cast<std::int32_t>(bh)};
}
