#pragma once
// The one integer conversion used by the settings file, the spin fields and the start number.

#include <cstdint>
#include <optional>
#include <string_view>

// Leading blanks, one optional sign, then decimal digits within the signed 32-bit range,
// or hexadecimal digits after "$", "x", "X", "0x" or "0X" taken as a 32-bit two's-complement
// pattern (negated after "-"). Anything else, trailing blanks included, gives nothing.
std::optional<std::int32_t> ParseInt32(std::string_view text);
