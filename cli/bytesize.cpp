/*
 * Reads a size from left to right: digits, one unit letter, then an optional suffix that picks the
 * base, which is multiplied in once per unit step. Text that does not fit yields nothing.
 */
#include "cli/bytesize.h"

#include <limits>

std::optional<uint64_t> ParseByteSize(std::string_view text) {
    std::size_t pos = 0;
    uint64_t value = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const uint64_t digit = static_cast<uint64_t>(text[pos] - '0');
        // Tested before multiplying, because unsigned overflow wraps silently: 1844674407370955161
        // still takes a final 5 (exactly kMax), but not a 6.
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (pos == 0) return std::nullopt;
    const std::string_view unit = text.substr(pos);
    if (unit.empty()) return value;
    int power = 0;
    switch (unit[0]) {
        case 'k':
        case 'K':
            power = 1;
            break;
        case 'm':
        case 'M':
            power = 2;
            break;
        case 'g':
        case 'G':
            power = 3;
            break;
        case 't':
        case 'T':
            power = 4;
            break;
        default:
            return std::nullopt;
    }
    const std::string_view rest = unit.substr(1);
    uint64_t base = 0;
    if (rest.empty() || rest == "iB")
        base = 1024;
    else if (rest == "B")
        base = 1000;
    else
        return std::nullopt;
    // "2M" has power 2 and base 1024: 2, 2048, 2097152.
    for (int i = 0; i < power; ++i) {
        if (value > kMax / base) return std::nullopt;
        value *= base;
    }
    return value;
}
