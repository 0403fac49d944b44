/*
 * Runs ParseInt32 over a table of texts and compares each result with an optional, so that a
 * refused text stays distinct from a parsed 0.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/intconv.h"

namespace {

struct Case {
    std::string text;
    std::optional<int32_t> expected;
};

// Decimal and hexadecimal forms, their limits, signs, blanks and every kind of malformed text.
TEST(ParseInt32, Table) {
    // Decimal text must fit the signed range, while hexadecimal digits fill the 32-bit pattern:
    // $FFFFFFFF gives -1, and -$80000000 stays INT32_MIN because negation wraps. Leading zeros do
    // not count towards the width, so $000000010 is 16 but $1FFFFFFFF is refused.
    const Case cases[] = {
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"2147483648", std::nullopt},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"-2147483649", std::nullopt},
        {"0x10", 16},
        {"0X10", 16},
        {"$10", 16},
        {"x10", 16},
        {"X1f", 31},
        {"$aBcD", 0xABCD},
        {"-5", -5},
        {"+7", 7},
        {" +7", 7},
        {"   12", 12},
        {"7 ", std::nullopt},
        {"1 2", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-$", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", INT32_MAX},
        {"$80000000", INT32_MIN},
        {"-$80000000", INT32_MIN},
        {"-$1", -1},
        {"-0x10", -16},
        {"$000000010", 16},
        {"0x100000000", std::nullopt},
        {"$1FFFFFFFF", std::nullopt},
        {"0x1G", std::nullopt},
        {"00012", 12},
        {"0", 0},
        {"-0", 0},
        {"99999999999999999999", std::nullopt},
        {"\t5", std::nullopt},
        {"7.5", std::nullopt},
        {"１２", std::nullopt},
        {"$ 1", std::nullopt},
        {"- 1", std::nullopt},
    };
    for (const Case& c : cases) {
        // An empty optional equals only another empty one, so a wrongly accepted text fails here
        // whatever its number.
        EXPECT_EQ(ParseInt32(c.text), c.expected) << "text: \"" << c.text << "\"";
    }
}

}  // namespace
