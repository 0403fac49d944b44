#include "batch/ratiolock.h"

#include <algorithm>

std::optional<std::int32_t> FollowerValue(std::int32_t value, std::int32_t numerator, std::int32_t divisor,
                                          std::int32_t minValue, std::int32_t maxValue) {
    if (divisor == 0) return std::nullopt;
    // |product| < 2^62, so neither the product nor the quotient can overflow 64 bits.
    const std::int64_t quotient = std::int64_t{value} * numerator / divisor;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(quotient, std::int64_t{minValue}, std::int64_t{maxValue}));
}
