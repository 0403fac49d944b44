// Sizes in bytes as coreutils read them (--max-bytes).
#include "cli/bytesize.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// In these rows K alone and KiB both stand for 1024 and KB for 1000, so 200K is 200 * 1024 =
// 204800 but 200KB is 200000. nullopt marks text that must be refused as a whole, such as a sign,
// a blank, a fraction or anything after the unit.
TEST(ByteSize, CoreutilsSuffixes) {
    const struct {
        const char* text;
        std::optional<uint64_t> bytes;
    } cases[] = {
        {"1", 1},
        {"150000", 150000},
        {"0", 0},  // a size; --max-bytes refuses it itself
        {"200k", 204800},
        {"200K", 204800},
        {"200KiB", 204800},
        {"200KB", 200000},
        {"2M", 2097152},
        {"2m", 2097152},
        {"2MB", 2000000},
        {"2MiB", 2097152},
        {"1G", 1073741824},
        {"1T", 1099511627776ull},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},  // past 64 bits
        {"16777216T", std::nullopt},             // 2^64 after the unit
        {"", std::nullopt},
        {"K", std::nullopt},
        {"1.5M", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1kb", std::nullopt},
        {"1Ki", std::nullopt},
        {"1KiBx", std::nullopt},
        {"1Q", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // An empty optional equals only another empty one, so a parser that gave 0 for refused
        // text would fail here.
        EXPECT_EQ(ParseByteSize(c.text), c.bytes);
    }
}
