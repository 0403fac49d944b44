// kavrino-batch's --fit: the size of each photo inside the box, in its own proportions.
#include "batch/fitsize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

// The rule's table: both orientations of the box, ties, the rounding of halves, sides of one
// pixel, extreme proportions, upright sides, and --no-enlarge.
TEST(FitSize, Table) {
    const struct {
        const char* name;
        std::int32_t w, h, boxW, boxH;
        bool noEnlarge;
        FitSize expected;
    } cases[] = {
        {"landscape into a square", 5120, 2880, 600, 600, false, {600, 338}},  // 337.5 rounds up
        {"portrait into a square", 2880, 5120, 600, 600, false, {338, 600}},
        {"landscape into a landscape box", 5120, 2880, 800, 600, false, {800, 450}},
        {"portrait into a landscape box", 2880, 5120, 800, 600, false, {338, 600}},
        {"wider than the box's proportions", 2000, 1000, 800, 600, false, {800, 400}},
        {"taller than the box's proportions", 1000, 1000, 800, 600, false, {600, 600}},
        {"a tie takes the box's width", 1600, 1200, 800, 600, false, {800, 600}},
        {"a tie enlarged", 4, 3, 800, 600, false, {800, 600}},
        {"exact proportions", 3, 2, 3, 3, false, {3, 2}},
        {"a half rounds up, wide", 4, 3, 2, 2, false, {2, 2}},                // 1.5 -> 2
        {"below a half rounds down", 1000, 333, 100, 100, false, {100, 33}},  // 33.3
        {"above a half rounds up", 1000, 335, 100, 100, false, {100, 34}},    // 33.5 -> 34
        {"just below a half", 2000, 669, 100, 100, false, {100, 33}},         // 33.45
        {"enlarged", 160, 90, 1920, 1920, false, {1920, 1080}},
        {"a 1-pixel source", 1, 1, 600, 400, false, {400, 400}},
        {"a 1-pixel box", 5120, 2880, 1, 1, false, {1, 1}},
        {"a 1-pixel-high box", 5120, 2880, 600, 1, false, {2, 1}},  // 1.78
        {"a row of pixels", 65500, 1, 600, 600, false, {600, 1}},   // 0.009 is at least 1
        {"a column of pixels", 1, 65500, 600, 600, false, {1, 600}},
        {"a row into a column", 65500, 1, 1, 10000, false, {1, 1}},
        {"extreme box", 3000, 2000, 10000, 1, false, {2, 1}},  // 1.5 -> 2
        {"largest sides", 65535, 65535, 10000, 9999, false, {9999, 9999}},
        {"upright sides of a turned landscape", 2880, 5120, 1024, 768, false, {432, 768}},
        {"upright sides of the same photo unturned", 5120, 2880, 1024, 768, false, {1024, 576}},
        {"no-enlarge keeps a photo that fits", 400, 300, 800, 600, true, {400, 300}},
        {"no-enlarge keeps a photo of the box's size", 800, 600, 800, 600, true, {800, 600}},
        {"no-enlarge keeps a photo as wide as the box", 800, 100, 800, 600, true, {800, 100}},
        {"no-enlarge still reduces a photo too wide", 1000, 100, 800, 600, true, {800, 80}},
        {"no-enlarge still reduces a photo too tall", 100, 700, 800, 600, true, {86, 600}},  // 85.7
        {"no-enlarge keeps a 1-pixel photo", 1, 1, 600, 600, true, {1, 1}},
        {"sides below 1 count as 1", 0, -5, 10, 10, false, {10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FitSize got = FitInto(c.w, c.h, c.boxW, c.boxH, c.noEnlarge);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

// Properties over many sizes: the result never leaves the box, touches it on one side, and keeps
// the source's proportions to within the rounding of one side; without --no-enlarge the size of the
// source does not matter beyond its proportions.
TEST(FitSize, StaysInsideTheBoxAndKeepsTheProportions) {
    for (std::int32_t w = 1; w <= 70; w += 3)
        for (std::int32_t h = 1; h <= 70; h += 4)
            for (const auto& [bw, bh] : {std::pair{50, 50}, std::pair{64, 17}, std::pair{1, 9}, std::pair{33, 80}}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " into " + std::to_string(bw) + "x" +
                             std::to_string(bh));
                const FitSize f = FitInto(w, h, bw, bh, false);
                ASSERT_GE(f.width, 1);
                ASSERT_GE(f.height, 1);
                ASSERT_LE(f.width, bw);
                ASSERT_LE(f.height, bh);
                ASSERT_TRUE(f.width == bw || f.height == bh);
                // The computed side is within half a pixel of the exact proportion, unless it was
                // raised to 1.
                const std::int64_t wideError = std::abs(2 * std::int64_t{f.height} * w - 2 * std::int64_t{h} * bw);
                const std::int64_t tallError = std::abs(2 * std::int64_t{f.width} * h - 2 * std::int64_t{w} * bh);
                ASSERT_TRUE((f.width == bw && (wideError <= w || f.height == 1)) ||
                            (f.height == bh && (tallError <= h || f.width == 1)));
                EXPECT_EQ(FitInto(3 * w, 3 * h, bw, bh, false), f);
                const FitSize kept = FitInto(w, h, bw, bh, true);
                if (w <= bw && h <= bh)
                    EXPECT_EQ(kept, (FitSize{w, h}));
                else
                    EXPECT_EQ(kept, f);
            }
}
