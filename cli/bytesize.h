#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A size in bytes as GNU coreutils read one (head -c, split -b, truncate -s): a whole decimal
// number, optionally followed by a unit K, M, G or T (also lower case), which counts in
// 1024s, or in 1000s when followed by B (KB, MB), and in 1024s again with iB (KiB, MiB).
// "200k" is 204800 bytes, "1.5M" is no size (no fractions, signs or blanks, as in coreutils).
// Nothing when the text is no such size or the size does not fit in 64 bits.
std::optional<uint64_t> ParseByteSize(std::string_view text);
