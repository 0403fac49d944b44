// The preview's fitting rule: which side fills the area, the fallback, truncation, enlarging.
#include <gtest/gtest.h>

#include "sources/previewfit.h"

namespace {

struct FitCase {
    int w, h, cw, ch;
    int expectW, expectH;
};

TEST(FitPreview, FollowsTheRuleForEachShape) {
    const FitCase cases[] = {
        // The designed area, 267 × 227.
        {400, 300, 267, 227, 267, 200},  // wide: full width, 267 / (4/3) = 200.25
        {300, 400, 267, 227, 170, 227},  // tall: full height, 0.75 × 227 = 170.25
        {100, 50, 267, 227, 267, 133},   // small and wide: enlarged, 267 / 2 = 133.5
        {50, 100, 267, 227, 113, 227},   // small and tall: enlarged, 0.5 × 227 = 113.5
        {227, 227, 267, 227, 227, 227},  // square takes the w <= h branch: full height
        {1000, 1000, 267, 227, 227, 227},
        {1, 1, 267, 227, 227, 227},
        {6, 5, 267, 227, 267, 222},   // wide: 267 / 1.2 = 222.5
        {10, 9, 267, 227, 252, 227},  // wide but too tall: 227 × 10/9 = 252.2
        {4000, 3999, 267, 227, 227,
         227},                        // nearly square, wide: 267 / 1.00025 = 266.9 overflows, 227 × 1.00025 = 227.06
        {1, 1000, 267, 227, 0, 227},  // a sliver truncates to nothing wide
        {1000, 1, 267, 227, 267, 0},
        {227, 100, 267, 227, 267, 117},  // 267 / 2.27 = 117.6
        // A tall area: the tall branch overflows the width and falls back.
        {300, 400, 100, 500, 100, 133},  // 100 / 0.75 = 133.3
        {400, 300, 100, 500, 100, 75},
        // The ratio is held with a 64-bit significand: the exact value 61 must not come out
        // as 60.999... (it does with a 53-bit ratio).
        {61, 227, 267, 227, 61, 227},
    };
    for (const FitCase& c : cases) {
        const QSize got = FitPreview(c.w, c.h, c.cw, c.ch);
        EXPECT_EQ(got, QSize(c.expectW, c.expectH)) << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch;
    }
}

TEST(FitPreview, EmptyPictureOrAreaDrawsNothing) {
    EXPECT_EQ(FitPreview(0, 0, 267, 227), QSize(0, 0));
    EXPECT_EQ(FitPreview(0, 10, 267, 227), QSize(0, 0));
    EXPECT_EQ(FitPreview(10, 0, 267, 227), QSize(0, 0));
    EXPECT_EQ(FitPreview(400, 300, 0, 227), QSize(0, 0));
    EXPECT_EQ(FitPreview(400, 300, 267, 0), QSize(0, 0));
}

// Property: the drawn size never exceeds the area and one side always fills it.
TEST(FitPreview, StaysInsideAndFillsOneSide) {
    const QSize areas[] = {{267, 227}, {500, 120}, {90, 400}};
    for (const QSize& area : areas) {
        for (int w = 1; w <= 300; w += 7) {
            for (int h = 1; h <= 300; h += 11) {
                const QSize got = FitPreview(w, h, area.width(), area.height());
                EXPECT_LE(got.width(), area.width());
                EXPECT_LE(got.height(), area.height());
                EXPECT_TRUE(got.width() == area.width() || got.height() == area.height())
                    << w << "x" << h << " in " << area.width() << "x" << area.height();
            }
        }
    }
}

}  // namespace
