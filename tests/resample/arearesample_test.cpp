// AreaResample: the worked examples as a table, the windows that depend on extended
// precision, and properties that any correct area average keeps.
#include "resample/arearesample.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "resample/extended.h"
#include "resample_reference_support.h"

namespace {

uint32_t Gray(uint32_t v) { return (v << 16) | (v << 8) | v; }

// Builds a buffer from rows listed bottom row first.
PixelBuffer Make(const std::vector<std::vector<uint32_t>>& rows) {
    PixelBuffer b(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            b.At(static_cast<int32_t>(x), static_cast<int32_t>(y)) = rows[y][x];
    return b;
}

std::vector<std::vector<uint32_t>> Rows(const PixelBuffer& b) {
    std::vector<std::vector<uint32_t>> out(b.height);
    for (int32_t y = 0; y < b.height; ++y)
        out[y].assign(b.Row(y), b.Row(y) + b.width);
    return out;
}

struct Example {
    std::string name;
    std::vector<std::vector<uint32_t>> source;  // bottom row first
    int32_t w, h;
    std::vector<std::vector<uint32_t>> expected;
};

std::vector<Example> Examples() {
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    return {
        {"same size keeps the pixel and clears the top byte",
         {{0xAB123456, 0x00010203}, {0xFF000000, 0x7F808080}},
         2,
         2,
         {{0x123456, 0x010203}, {0x000000, 0x808080}}},
        // 2:1 blocks: 0,0,1,1 → 0; 1,1,2,2 → 2; 2,2,3,3 → 2; 0,1,1,1 → 1; 0,0,0,1 → 0
        {"2:1 block 0 0 1 1", {{Gray(0), Gray(0)}, {Gray(1), Gray(1)}}, 1, 1, {{Gray(0)}}},
        {"2:1 block 1 1 2 2", {{Gray(1), Gray(1)}, {Gray(2), Gray(2)}}, 1, 1, {{Gray(2)}}},
        {"2:1 block 2 2 3 3", {{Gray(2), Gray(2)}, {Gray(3), Gray(3)}}, 1, 1, {{Gray(2)}}},
        {"2:1 block 0 1 1 1", {{Gray(0), Gray(1)}, {Gray(1), Gray(1)}}, 1, 1, {{Gray(1)}}},
        {"2:1 block 0 0 0 1", {{Gray(0), Gray(0)}, {Gray(0), Gray(1)}}, 1, 1, {{Gray(0)}}},
        {"2:1 blocks side by side",
         {{Gray(0), Gray(0), Gray(1), Gray(1)}, {Gray(1), Gray(1), Gray(2), Gray(2)}},
         2,
         1,
         {{Gray(0), Gray(2)}}},
        {"30 60 90 to two columns", {{Gray(30), Gray(60), Gray(90)}}, 2, 1, {{Gray(40), Gray(80)}}},
        {"red green blue to two columns", {{red, green, blue}}, 2, 1, {{0xAA5500, 0x0055AA}}},
        {"30 90 enlarged to three", {{Gray(30), Gray(90)}}, 3, 1, {{Gray(30), Gray(60), Gray(90)}}},
        {"red green enlarged to three (127.5 gives 128)", {{red, green}}, 3, 1, {{0xFF0000, 0x808000, 0x00FF00}}},
        {"3x3 to 2x2",
         {{Gray(0), Gray(90), Gray(180)}, {Gray(30), Gray(120), Gray(210)}, {Gray(60), Gray(150), Gray(240)}},
         2,
         2,
         {{Gray(40), Gray(160)}, {Gray(80), Gray(200)}}},
        {"1x1 enlarged", {{0x123456}}, 3, 2, {{0x123456, 0x123456, 0x123456}, {0x123456, 0x123456, 0x123456}}},
        {"ten pixels to two columns",
         {{Gray(0), Gray(0), Gray(0), Gray(0), Gray(255), Gray(10), Gray(10), Gray(10), Gray(10), Gray(10)}},
         2,
         1,
         {{Gray(51), Gray(10)}}},
        {"vertical 30 60 90 to two rows", {{Gray(30)}, {Gray(60)}, {Gray(90)}}, 1, 2, {{Gray(40)}, {Gray(80)}}},
    };
}

}  // namespace

TEST(AreaResample, WorkedExamples) {
    for (const Example& e : Examples()) {
        SCOPED_TRACE(e.name);
        const PixelBuffer src = Make(e.source);
        PixelBuffer dst(e.w, e.h);
        AreaResample(src, dst);
        EXPECT_EQ(Rows(dst), e.expected);
    }
}

struct WindowCase {
    int32_t source, dest, index, first, last;
};

// Windows that only the extended-precision reciprocal and products give; double arithmetic
// would give 5..9 and 11..14 for the first two.
TEST(AreaResample, WindowsFollowExtendedPrecision) {
    const WindowCase cases[] = {
        {4000, 800, 1, 4, 9},
        {3000, 800, 3, 11, 15},
        {3000, 800, 799, 2996, 3000},  // the last column reaches one beyond the source
        {10, 2, 1, 4, 9},
        {3, 2, 1, 1, 3},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + "->" + std::to_string(c.dest) + " @" + std::to_string(c.index));
        const ResampleAxis axis = BuildResampleAxis(c.source, c.dest);
        EXPECT_EQ(axis.First[c.index], c.first);
        EXPECT_EQ(axis.Last[c.index], c.last);
    }
}

TEST(AreaResample, EdgeWeightsOfTwoToTheMinus54) {
    const double tiny = std::ldexp(1.0, -54);
    EXPECT_EQ(BuildResampleAxis(4000, 800).Weight(1, 4), tiny);
    EXPECT_EQ(BuildResampleAxis(3000, 800).Weight(3, 15), tiny);
    EXPECT_EQ(BuildResampleAxis(10, 2).Weight(1, 4), tiny);
    // 30 60 90 → 2: weights 2/3, 1/3 then 1/3, 2/3 (in destination units: rx = 2/3).
    const ResampleAxis a = BuildResampleAxis(3, 2);
    EXPECT_DOUBLE_EQ(a.Weight(0, 0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(a.Weight(0, 1), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(a.Weight(1, 1), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(a.Weight(1, 2), 2.0 / 3.0);
}

TEST(AreaResample, WindowsCoverTheSourceInOrder) {
    const int32_t sizes[][2] = {{4000, 800}, {3000, 800}, {800, 4000}, {7, 3}, {3, 7}, {600, 600}, {1, 5}, {5, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "->" + std::to_string(s[1]));
        const ResampleAxis a = BuildResampleAxis(s[0], s[1]);
        EXPECT_EQ(a.First.front(), 0);
        EXPECT_GE(a.Last.back(), s[0] - 1);
        EXPECT_LE(a.Last.back(), s[0]);
        for (int32_t d = 0; d < s[1]; ++d) {
            EXPECT_LE(a.First[d], a.Last[d]);
            EXPECT_LT(a.First[d], s[0]);
            if (d > 0) {
                EXPECT_LE(a.First[d], a.Last[d - 1] + 1);  // no source column is skipped
            }
        }
    }
}

// A constant image stays exactly constant, and every size asked for is written in full.
TEST(AreaResample, ConstantImageStaysConstant) {
    const int32_t cases[][4] = {{4000, 3, 800, 2}, {3000, 5, 800, 7},    {7, 11, 13, 5},
                                {1, 1, 9, 4},      {640, 480, 800, 600}, {97, 89, 31, 37}};
    const uint32_t colours[] = {0x000000, 0xFFFFFF, 0x7F3A01, 0x808080};
    for (const auto& c : cases) {
        for (uint32_t colour : colours) {
            SCOPED_TRACE(std::to_string(c[0]) + "x" + std::to_string(c[1]) + "->" + std::to_string(c[2]) + "x" +
                         std::to_string(c[3]) + " colour " + std::to_string(colour));
            PixelBuffer src(c[0], c[1]);
            for (uint32_t& p : src.pixels)
                p = colour | 0x5A000000u;
            PixelBuffer dst(c[2], c[3]);
            for (uint32_t& p : dst.pixels)
                p = 0xDEADBEEF;
            AreaResample(src, dst);
            for (uint32_t p : dst.pixels)
                ASSERT_EQ(p, colour);
        }
    }
}

TEST(AreaResample, NoMirroringOrTransposition) {
    // A gradient from left to right and from bottom to top keeps its directions.
    PixelBuffer src(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            src.At(x, y) = (static_cast<uint32_t>(x * 6) << 16) | (static_cast<uint32_t>(y * 8) << 8);
    PixelBuffer dst(10, 6);
    AreaResample(src, dst);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 1; x < 10; ++x)
            EXPECT_GT(dst.At(x, y) >> 16, dst.At(x - 1, y) >> 16);
    for (int32_t y = 1; y < 6; ++y)
        EXPECT_GT((dst.At(0, y) >> 8) & 0xFF, (dst.At(0, y - 1) >> 8) & 0xFF);
}

TEST(PixelBuffer, AllocationIsZeroFilledAndRejectsBadSizes) {
    PixelBuffer b(3, 2);
    EXPECT_EQ(b.pixels.size(), 6u);
    for (uint32_t p : b.pixels)
        EXPECT_EQ(p, 0u);
    EXPECT_THROW(PixelBuffer(0, 5), std::invalid_argument);
    EXPECT_THROW(PixelBuffer(5, -1), std::invalid_argument);
    // 2^31-1 squared times 4 bytes cannot be had; the size must not wrap to something small.
    EXPECT_THROW(PixelBuffer(2147483647, 2147483647), std::bad_alloc);
}

namespace {

struct SizeCase {
    int32_t W, H, w, h;
    bool integerWeights;  // whether the exact integer form applies
};

// Reductions, enlargements and mixed cases, single rows and columns, odd sizes, and the
// short binary ratios (3/8, 3/4, 5/16) for which the integer form is taken.
const SizeCase kSizeCases[] = {
    {1, 1, 1, 1, true},    {1, 1, 5, 3, true},     {1, 9, 1, 4, false},      {9, 1, 4, 1, false},
    {1, 17, 3, 5, false},  {17, 1, 5, 3, false},   {7, 5, 13, 11, false},    {13, 11, 7, 5, false},
    {31, 7, 5, 23, false}, {5, 23, 31, 7, false},  {101, 67, 33, 97, false}, {640, 1, 1, 480, false},
    {16, 16, 6, 6, true},  {80, 48, 30, 18, true}, {64, 40, 48, 30, true},   {64, 48, 20, 18, true},
    {3, 3, 2, 2, false},   {10, 1, 2, 1, false},   {4000, 3, 800, 2, false}, {3000, 2, 800, 3, false},
    {2, 2, 3, 3, true},    {8, 8, 8, 8, true},     {8, 8, 16, 4, true},      {257, 129, 256, 128, false},
};

PixelBuffer RandomImage(int32_t W, int32_t H, std::mt19937& random) {
    PixelBuffer b(W, H);
    // Mostly smooth with noise, some pure random words (top byte set too).
    const bool noise = (random() & 1) != 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.At(x, y) = noise ? random()
                               : ((static_cast<uint32_t>(x * 7 + y) & 0xFF) << 16) |
                                     ((static_cast<uint32_t>(y * 5) & 0xFF) << 8) | (random() & 0xFF);
    return b;
}

std::string Name(const SizeCase& c) {
    return std::to_string(c.W) + "x" + std::to_string(c.H) + "->" + std::to_string(c.w) + "x" + std::to_string(c.h);
}

}  // namespace

// The planned, row-at-a-time and threaded resampler gives the plain model's result bit for bit.
TEST(AreaResampleFastPath, EqualsThePlainModelOnRandomImages) {
    std::mt19937 random(20240611);
    for (const SizeCase& c : kSizeCases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(Name(c) + " round " + std::to_string(round));
            const PixelBuffer src = RandomImage(c.W, c.H, random);
            PixelBuffer expected(c.w, c.h), actual(c.w, c.h);
            ReferenceAreaResample(src, expected);
            AreaResample(src, actual);
            ASSERT_EQ(actual.pixels, expected.pixels);
        }
        EXPECT_EQ(AreaResampler(c.W, c.H, c.w, c.h).IntegerWeights(), c.integerWeights) << Name(c);
    }
}

// Large enough for the two-thread split, in both forms of the weights.
TEST(AreaResampleFastPath, TwoThreadBandsEqualThePlainModel) {
    std::mt19937 random(7);
    const SizeCase cases[] = {{960, 540, 360, 203, false}, {960, 540, 360, 540, true}, {1280, 720, 480, 270, true}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(Name(c));
        const PixelBuffer src = RandomImage(c.W, c.H, random);
        PixelBuffer expected(c.w, c.h), actual(c.w, c.h);
        ReferenceAreaResample(src, expected);
        AreaResample(src, actual);
        ASSERT_EQ(actual.pixels, expected.pixels);
        EXPECT_EQ(AreaResampler(c.W, c.H, c.w, c.h).IntegerWeights(), c.integerWeights);
    }
}

// Rows of red, green, blue bytes (as the decoder gives them), reached through a row table,
// give the same pixels as words.
TEST(AreaResampleFastPath, RgbRowsEqualThePlainModel) {
    std::mt19937 random(99);
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(Name(c));
        const PixelBuffer src = RandomImage(c.W, c.H, random);
        PixelBuffer expected(c.w, c.h);
        ReferenceAreaResample(src, expected);

        std::vector<std::vector<uint8_t>> rgb(static_cast<size_t>(c.H));
        std::vector<const uint8_t*> rows;
        for (int32_t y = 0; y < c.H; ++y) {
            for (int32_t x = 0; x < c.W; ++x) {
                const uint32_t p = src.At(x, y);
                rgb[y].push_back(static_cast<uint8_t>(p >> 16));
                rgb[y].push_back(static_cast<uint8_t>(p >> 8));
                rgb[y].push_back(static_cast<uint8_t>(p));
            }
            rows.push_back(rgb[y].data());
        }
        const AreaResampler plan(c.W, c.H, c.w, c.h);
        AreaResampler::Scratch scratch = plan.MakeScratch();
        std::vector<uint8_t> out(static_cast<size_t>(c.w) * 3);
        for (int32_t i = 0; i < c.h; ++i) {
            ASSERT_LE(plan.HighestSourceRow(i) - plan.LowestSourceRow(i) + 1, plan.MaxWindowRows());
            plan.RowRgb(i, rows.data() + plan.LowestSourceRow(i), kRgbLayout, scratch, out.data());
            for (int32_t j = 0; j < c.w; ++j) {
                const uint32_t word = (uint32_t{out[3 * j]} << 16) | (uint32_t{out[3 * j + 1]} << 8) | out[3 * j + 2];
                ASSERT_EQ(word, expected.At(j, i)) << "row " << i << " column " << j;
            }
        }
    }
}

namespace {

struct PathCase {
    int32_t W, H, w, h;
    bool exactProducts;  // every wx × wy exact in extended precision
    bool sharedWeights;  // SW summed once per distinct column window
};

// The extended form interleaves the positions of neighbouring destination columns. These
// cases put windows of different lengths side by side (7 → 5 columns: 2, 2, 3, 2, 2; 5 → 7
// and 1600 → 1080 rows: 1 and 2 or 2 and 3), single-column and single-row windows (1 → N),
// whole-row windows (N → 1), short binary column weights with long row weights (the
// 2560x1600 → 1920x1080 shape, scaled down) and the transposed case, under all four
// combinations of the two shortcuts.
const PathCase kPathCases[] = {
    {7, 1600, 5, 1080, false, false}, {5, 7, 7, 5, false, false},    {1, 40, 9, 27, true, false},
    {9, 40, 1, 27, false, false},     {40, 1, 27, 9, true, false},   {40, 9, 27, 1, false, false},
    {64, 40, 48, 27, true, true},     {40, 64, 27, 48, true, false}, {2560, 9, 1920, 6, true, true},
    {3, 13, 9, 5, true, true},        {13, 3, 5, 9, true, false},    {1, 3, 7, 2, true, false},
    {11, 1, 1, 1, true, false},       {1, 11, 1, 1, true, false},    {33, 17, 29, 23, false, false},
    {8192, 3, 4098, 2, false, true},  // column weights of 12 bits, 2049 distinct windows
};

// Whether some group of four neighbouring columns mixes window lengths.
bool MixedNeighbourWindows(int32_t W, int32_t w) {
    const ResampleAxis axis = BuildResampleAxis(W, w);
    for (int32_t j = 0; j + 1 < w; ++j) {
        const auto length = [&](int32_t d) { return std::min(axis.Last[d], W - 1) - axis.First[d] + 1; };
        if (j % 4 != 3 && length(j) != length(j + 1)) return true;
    }
    return false;
}

}  // namespace

// Every shortcut of the extended form, with windows of different lengths side by side, gives
// the plain model's result bit for bit, as words and as RGB rows.
TEST(AreaResampleFastPath, WindowsOfDifferentLengthsSideBySide) {
    EXPECT_TRUE(MixedNeighbourWindows(7, 5));
    EXPECT_TRUE(MixedNeighbourWindows(5, 7));
    EXPECT_TRUE(MixedNeighbourWindows(1600, 1080));
    EXPECT_TRUE(MixedNeighbourWindows(33, 29));
    std::mt19937 random(1080);
    for (const PathCase& c : kPathCases) {
        const std::string name =
            std::to_string(c.W) + "x" + std::to_string(c.H) + "->" + std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(name);
        const AreaResampler plan(c.W, c.H, c.w, c.h);
        ASSERT_FALSE(plan.IntegerWeights());
        EXPECT_EQ(plan.ExactWeightProducts(), c.exactProducts);
        EXPECT_EQ(plan.SharedWeightSums(), c.sharedWeights);
        for (int round = 0; round < 2; ++round) {
            const PixelBuffer src = RandomImage(c.W, c.H, random);
            PixelBuffer expected(c.w, c.h), actual(c.w, c.h);
            ReferenceAreaResample(src, expected);
            AreaResample(src, actual);
            ASSERT_EQ(actual.pixels, expected.pixels) << "round " << round;

            AreaResampler::Scratch scratch = plan.MakeScratch();
            std::vector<std::vector<uint8_t>> rgb(static_cast<size_t>(c.H));
            std::vector<const uint8_t*> rows;
            for (int32_t y = 0; y < c.H; ++y) {
                for (int32_t x = 0; x < c.W; ++x)
                    for (int shift : {16, 8, 0})
                        rgb[y].push_back(static_cast<uint8_t>(src.At(x, y) >> shift));
                rows.push_back(rgb[y].data());
            }
            std::vector<uint8_t> out(static_cast<size_t>(c.w) * 3);
            for (int32_t i = 0; i < c.h; ++i) {
                plan.RowRgb(i, rows.data() + plan.LowestSourceRow(i), kRgbLayout, scratch, out.data());
                for (int32_t j = 0; j < c.w; ++j) {
                    const uint32_t word =
                        (uint32_t{out[3 * j]} << 16) | (uint32_t{out[3 * j + 1]} << 8) | out[3 * j + 2];
                    ASSERT_EQ(word, expected.At(j, i)) << "round " << round << " row " << i << " column " << j;
                }
            }
        }
    }
}

namespace {

// FNV-1a over the output words: one number that names an output bit for bit.
uint64_t Digest(const PixelBuffer& b) {
    uint64_t h = 0xcbf29ce484222325u;
    for (uint32_t p : b.pixels) {
        for (int k = 0; k < 4; ++k) {
            h ^= (p >> (8 * k)) & 0xFF;
            h *= 0x100000001b3u;
        }
    }
    return h;
}

// An image from the raw words of a Mersenne twister, which every platform's standard library
// gives alike (the distributions of <random> are not specified that tightly).
PixelBuffer TwisterImage(int32_t W, int32_t H, uint32_t seed) {
    std::mt19937 random(seed);
    PixelBuffer b(W, H);
    for (uint32_t& p : b.pixels)
        p = static_cast<uint32_t>(random());
    return b;
}

struct DigestCase {
    int32_t W, H, w, h;
    uint64_t digest;  // of the output, as the x87 unit computes it
};

// Sizes whose windows or sums depend on the extended precision (4000 → 800, 3000 → 800,
// 10 → 2), long weights on both axes (the 2560x1600 → 1920x1080 shape's rows, 257 → 256),
// enlargements and mixed cases, and one short binary ratio for the integer form.
const DigestCase kDigestCases[] = {
    {4000, 3, 800, 2, 0x59d08f753a8b3969},    {3000, 5, 800, 7, 0x5c647fec0abe22fd},
    {10, 4, 2, 3, 0x4211807464a0efa1},        {257, 129, 256, 128, 0xe7b6593b68f17153},
    {2560, 16, 1920, 11, 0xab95d417cde96a82}, {97, 89, 31, 37, 0xb7a843e16451ba04},
    {31, 7, 5, 23, 0x4cb90cd48ee8e59b},       {7, 5, 13, 11, 0x8eee7d75b9c946b9},
    {1600, 7, 1080, 5, 0xb7c72262d011e15e},   {33, 17, 29, 23, 0xeed0fa5bdd117f3a},
    {1, 1, 9, 4, 0x909df18809574735},         {640, 48, 240, 18, 0x7684a71ee8958649},
    {3, 1000, 2, 333, 0x892a9291532e1531},    {127, 1, 1, 1, 0xe49618f5e6ea0149},
};

}  // namespace

// The outputs are the same bytes on every processor and in both forms of the extended
// arithmetic: each case's digest was recorded from the x87 form, and the portable form (the
// forced-portable build on x86-64, and 64-bit ARM under emulation) must give it too.
TEST(AreaResample, SameBytesOnEveryProcessor) {
    uint32_t seed = 17;
    for (const DigestCase& c : kDigestCases) {
        const PixelBuffer src = TwisterImage(c.W, c.H, seed++);
        PixelBuffer dst(c.w, c.h);
        AreaResample(src, dst);
        EXPECT_EQ(Digest(dst), c.digest) << Name({c.W, c.H, c.w, c.h, false})
                                         << (kPortableExtended ? " (portable form)" : " (x87 form)");
    }
}

// Every worked example in both forms of the plain model, wherever they both exist.
TEST(AreaResampleForms, WorkedExamplesInBothForms) {
    for (const Example& e : Examples()) {
        SCOPED_TRACE(e.name);
        const PixelBuffer src = Make(e.source);
        PixelBuffer soft(e.w, e.h);
        ReferenceAreaResampleIn<SoftExtended>(src, soft);
        EXPECT_EQ(Rows(soft), e.expected);
#if LDBL_MANT_DIG == 64
        PixelBuffer x87(e.w, e.h);
        ReferenceAreaResampleIn<long double>(src, x87);
        EXPECT_EQ(Rows(x87), e.expected);
#endif
    }
}

#if LDBL_MANT_DIG == 64
// The plain model computed on the x87 unit and on integer registers, and the engine in this
// build's form, on random images of every size above: all the same bit for bit.
TEST(AreaResampleForms, PortableAndX87FormsAgreeOnRandomImages) {
    std::mt19937 random(31);
    std::vector<SizeCase> cases(std::begin(kSizeCases), std::end(kSizeCases));
    for (const PathCase& c : kPathCases)
        cases.push_back({c.W, c.H, c.w, c.h, false});
    for (const DigestCase& c : kDigestCases)
        cases.push_back({c.W, c.H, c.w, c.h, false});
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(Name(c));
        const PixelBuffer src = RandomImage(c.W, c.H, random);
        PixelBuffer soft(c.w, c.h), x87(c.w, c.h), engine(c.w, c.h);
        ReferenceAreaResampleIn<SoftExtended>(src, soft);
        ReferenceAreaResampleIn<long double>(src, x87);
        AreaResample(src, engine);
        ASSERT_EQ(soft.pixels, x87.pixels);
        ASSERT_EQ(engine.pixels, x87.pixels);
    }
}
#endif
