#pragma once
// The ratio lock's arithmetic: the follower field's new value from the base field's value and
// the two bases captured when the lock was chosen.

#include <cstdint>
#include <optional>

// (value × numerator) ÷ divisor, multiplying first and truncating toward zero, then clamped
// into minValue..maxValue as the follower's setter does. The product is taken in 64 bits, so
// a value typed far beyond the field's range cannot overflow. Nothing when divisor is 0:
// the follower is then left as it is.
std::optional<std::int32_t> FollowerValue(std::int32_t value, std::int32_t numerator, std::int32_t divisor,
                                          std::int32_t minValue, std::int32_t maxValue);
