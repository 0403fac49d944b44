// FusedSum, the portable form's sums and means on doubles with fused multiply-add, against the
// model's own arithmetic, term by term: the x87 unit where long double is its format, and
// SoftExtended elsewhere. The terms come from the resampler's real weight tables in chains of up
// to 100 000 terms, and from constructions of the cases that break a careless form: sums at and
// beside midpoints between two doubles (by a few units of the 64th bit), exact ties at bit 64,
// sums across powers of two, cancellation, few-bit and random operands. A margin half as wide
// must give wrong sums on those cases, or the cases would not test the margin.
//
// The number of terms is about 10^8 where the x87 unit checks them and fused multiply-add is an
// instruction (the build with the portable form forced), and 10^7 elsewhere: 64-bit ARM runs
// under an emulator, and the other x86-64 builds, sanitizers among them, have std::fma as a
// library call and use the form nowhere. KAVRINO_FUSED_TERMS sets it (bench/fusedsum: 10^9).
#include "resample/fusedsum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "resample/arearesample.h"
#include "resample/softextended.h"

namespace {

// The model's step for one channel.
double ModelStep(double channel, double wx, double wy, double sum) {
#if LDBL_MANT_DIG == 64
    return static_cast<double>(static_cast<long double>(channel) * static_cast<long double>(wx) *
                                   static_cast<long double>(wy) +
                               static_cast<long double>(sum));
#else
    return ToDouble(SoftExtended(channel) * SoftExtended(wx) * SoftExtended(wy) + SoftExtended(sum));
#endif
}

// The model's channel of a mean (resample/arearesample.cpp's ChannelOf after the division).
uint32_t ModelChannel(double sum, double weightSum) {
#if LDBL_MANT_DIG == 64
    double mean = static_cast<double>(static_cast<long double>(sum) / static_cast<long double>(weightSum));
#else
    double mean = ToDouble(SoftExtended(sum) / SoftExtended(weightSum));
#endif
    if (mean > 255.0) mean = 255.0;
    return static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(mean)));
}

// Lane-steps checked by the large test: four per term.
uint64_t TermBudget() {
    if (const char* text = std::getenv("KAVRINO_FUSED_TERMS")) return std::strtoull(text, nullptr, 10);
    return LDBL_MANT_DIG == 64 && kFastFusedMultiplyAdd ? 100'000'000 : 10'000'000;
}

int SignificantBits(double w) {
    if (w == 0.0) return 0;
    const uint64_t bits = std::bit_cast<uint64_t>(w);
    const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    return 53 - std::countr_zero(significand);
}

// Whether C·wx·wy fits in 64 bits for every channel of 8 bits (FusedSum::Add's ExactProducts).
bool ShortProducts(double wx, double wy) { return SignificantBits(wx) + SignificantBits(wy) + 8 <= 64; }

std::string Hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// Runs terms through FusedSum::Add with the given margin and compares every lane with the model
// fed the same sum. Keeps counts and the first difference.
class Checker {
public:
    // Ways: which forms TermBothWays runs (the short-products one only where it applies).
    enum class Ways { Both, General, ShortProducts };
    explicit Checker(double margin, Ways ways = Ways::Both) : margin_(margin), ways_(ways) {}

    // One term; the sums become the fused ones (so a chain goes on from them).
    void Term(const double channels[4], double wx, double wy, double sums[4], bool exactProducts) {
        double fused[4] = {sums[0], sums[1], sums[2], sums[3]};
        redone_ += static_cast<uint64_t>(FusedSum::Add(channels, wx, wy, fused, exactProducts, margin_));
        for (int k = 0; k < 4; ++k) {
            const double want = ModelStep(channels[k], wx, wy, sums[k]);
            if (std::bit_cast<uint64_t>(want) != std::bit_cast<uint64_t>(fused[k]) && differences_++ == 0) {
                std::ostringstream out;
                out << "C=" << channels[k] << " wx=" << Hex(wx) << " wy=" << Hex(wy) << " S=" << Hex(sums[k])
                    << (exactProducts ? " (short products)" : "") << ": model " << Hex(want) << ", fused "
                    << Hex(fused[k]);
                first_ = out.str();
            }
            sums[k] = fused[k];
        }
        lanes_ += 4;
    }
    // A term both ways where its products are short, else the general way.
    void TermBothWays(const double channels[4], double wx, double wy, const double sums[4]) {
        if (ways_ != Ways::ShortProducts) {
            double copy[4] = {sums[0], sums[1], sums[2], sums[3]};
            Term(channels, wx, wy, copy, false);
        }
        if (ways_ != Ways::General && ShortProducts(wx, wy)) {
            double again[4] = {sums[0], sums[1], sums[2], sums[3]};
            Term(channels, wx, wy, again, true);
        }
    }

    uint64_t Lanes() const { return lanes_; }
    uint64_t Redone() const { return redone_; }
    uint64_t Differences() const { return differences_; }
    const std::string& First() const { return first_; }

private:
    double margin_;
    Ways ways_;
    uint64_t lanes_ = 0, redone_ = 0, differences_ = 0;
    std::string first_;
};

// The generators of terms. Each fills terms into a Checker until it has seen `lanes` more.
class Terms {
public:
    explicit Terms(uint32_t seed) : random_(seed) {}

    // Chains over the resampler's own weight tables: random sizes, a random destination
    // pixel's window (or a long run of one table's weights), photograph-like channels.
    void RealChains(Checker& check, uint64_t lanes) {
        const uint64_t end = check.Lanes() + lanes;
        while (check.Lanes() < end) {
            const int32_t W = 1 + Below(6000), H = 1 + Below(6000);
            const int32_t w = 1 + Below(static_cast<uint32_t>(std::min(W, 2000))),
                          h = 1 + Below(static_cast<uint32_t>(std::min(H, 2000)));
            const ResampleAxis cols = BuildResampleAxis(W, w), rows = BuildResampleAxis(H, h);
            const bool shortCols = (random_() & 3) == 0;  // a 3/4, 1/2, 1/4 axis, as 2560 → 1920
            const uint64_t length = (random_() & 15) == 0 ? 1 + Below(100'000) : 0;
            double channels[4] = {0, 0, 0, 1};
            double sums[4] = {0, 0, 0, 0};
            uint32_t base[3] = {Below(256), Below(256), Below(256)};
            const auto next = [&](double wx, double wy) {
                for (int k = 0; k < 3; ++k) {
                    // Smooth with noise, now and then an edge or the extremes.
                    const int32_t c = static_cast<int32_t>(base[k]) + static_cast<int32_t>(Below(9)) - 4;
                    base[k] = static_cast<uint32_t>(std::clamp(c, 0, 255));
                    if ((random_() & 63) == 0) base[k] = (random_() & 1) != 0 ? 0 : 255;
                    channels[k] = base[k];
                }
                check.Term(channels, wx, wy, sums, ShortProducts(wx, wy));
            };
            const auto wxOf = [&](int32_t j, int32_t x) {
                return shortCols ? 0.25 * (1 + (x % 3)) : cols.Weight(j, x);
            };
            if (length != 0) {
                for (uint64_t n = 0; n < length; ++n) {
                    const std::size_t a = Below(static_cast<uint32_t>(cols.Weights.size()));
                    const std::size_t b = Below(static_cast<uint32_t>(rows.Weights.size()));
                    next(shortCols ? 0.25 * (1 + a % 3) : cols.Weights[a], rows.Weights[b]);
                }
                continue;
            }
            const int32_t j = Below(static_cast<uint32_t>(w)), i = Below(static_cast<uint32_t>(h));
            for (int32_t y = rows.First[i]; y <= std::min(rows.Last[i], H - 1); ++y)
                for (int32_t x = cols.First[j]; x <= std::min(cols.Last[j], W - 1); ++x)
                    next(wxOf(j, x), rows.Weight(i, y));
        }
    }

    // Sums at a midpoint between two doubles plus a few units of the 64th bit, above and
    // below, with the sum near the bottom, the middle or the top of its binade: exactly where
    // the margin decides. The product C·wx·wy is made to be (n + 1/2) units of the sum's last
    // place plus that offset: exactly, by a power-of-two wy (short products), or within far
    // less than the offset, by a rounded wx. The four lanes scale the same term by powers of
    // two, so every lane is such a case.
    void Midpoints(Checker& check, uint64_t lanes) { Midpoints(check, lanes, false); }
    void Midpoints(Checker& check, uint64_t lanes, bool exactOnly) {
        const uint64_t end = check.Lanes() + lanes;
        while (check.Lanes() < end) {
            const int e = static_cast<int>(Below(60)) - 30;
            double fraction;
            switch (random_() % 3) {
                case 0:
                    fraction = std::ldexp(static_cast<double>(Below(16)), -52);  // just above 2^e
                    break;
                case 1:
                    fraction = 1.0 - std::ldexp(static_cast<double>(1 + Below(16)), -52);  // just below 2^(e+1)
                    break;
                default:
                    fraction = std::ldexp(static_cast<double>(Word() >> 12), -52);
            }
            const double sum = std::ldexp(1.0 + fraction, e);
            const uint64_t n = Word() >> (34 + Below(30));
            const int64_t offset = static_cast<int64_t>(Below(33)) - 16;  // units of 2^(e-66)
            const double product = std::ldexp(static_cast<double>((2 * n + 1) * 8192) + static_cast<double>(offset),
                                              e - 66);  // exact: at most 44 bits
            const bool exact = exactOnly || (random_() & 1) != 0;
            const double c0 = exact ? 1.0 : static_cast<double>(1 + 2 * Below(16));
            const double wy = exact ? std::ldexp(1.0, -static_cast<int>(Below(4))) : 0.05 + 0.9 * Unit();
            const double wx = product / (c0 * wy);
            const double sign = (random_() & 7) == 0 ? -1.0 : 1.0;
            double channels[4], sums[4];
            for (int k = 0; k < 4; ++k) {
                int shift = static_cast<int>(Below(4));
                while (c0 * std::ldexp(1.0, shift) > 255.0)
                    --shift;
                channels[k] = c0 * std::ldexp(1.0, shift);
                sums[k] = sign * std::ldexp(sum, shift);
            }
            check.TermBothWays(channels, sign * wx, wy, sums);
        }
    }

    // Few-bit operands: products with exact ties at bit 64 and at the double's last place,
    // sums that land exactly on midpoints, and sums across powers of two and cancelling.
    void FewBits(Checker& check, uint64_t lanes) {
        const uint64_t end = check.Lanes() + lanes;
        while (check.Lanes() < end) {
            const double wx = FewBitValue(1 + static_cast<int>(Below(53)), static_cast<int>(Below(8)) - 6);
            const double wy = FewBitValue(1 + static_cast<int>(Below(53)), static_cast<int>(Below(8)) - 6);
            double channels[4], sums[4];
            for (int k = 0; k < 4; ++k) {
                channels[k] = static_cast<double>((random_() & 1) != 0 ? 1 + 2 * Below(128) : Below(256));
                const double product = channels[k] * wx * wy;  // near the exact one
                const int pe = product != 0.0 ? std::ilogb(product) : 0;
                switch (random_() % 4) {
                    case 0:  // a sum of a few bits near the product
                        sums[k] = FewBitValue(1 + static_cast<int>(Below(53)), pe + static_cast<int>(Below(80)) - 12);
                        break;
                    case 1:  // cancellation: about minus the product
                        sums[k] = -product * (1.0 + std::ldexp(static_cast<double>(Below(5)) - 2.0, -52));
                        break;
                    case 2: {  // just below or at a power of two, which the product crosses
                        const int t = pe + static_cast<int>(Below(12));
                        sums[k] = std::ldexp(1.0, t) - std::ldexp(static_cast<double>(Below(4)), t - 53);
                        break;
                    }
                    default:  // nothing yet: the product alone, rounded twice
                        sums[k] = 0.0;
                }
                if (sums[k] == 0.0) sums[k] = 0.0;  // never -0
            }
            const double sign = (random_() & 7) == 0 ? -1.0 : 1.0;
            check.TermBothWays(channels, sign * wx, wy, sums);
        }
    }

    // Random doubles: any significand, exponents over a wide range, now and then negative.
    void RandomDoubles(Checker& check, uint64_t lanes) {
        const uint64_t end = check.Lanes() + lanes;
        while (check.Lanes() < end) {
            const double wx = Signed(std::ldexp(1.0 + Unit(), static_cast<int>(Below(44)) - 42));
            const double wy = Signed(std::ldexp(1.0 + Unit(), static_cast<int>(Below(44)) - 42));
            double channels[4], sums[4];
            for (int k = 0; k < 4; ++k) {
                channels[k] = static_cast<double>(Below(256));
                sums[k] =
                    (random_() & 7) == 0 ? 0.0 : Signed(std::ldexp(1.0 + Unit(), static_cast<int>(Below(80)) - 50));
            }
            check.TermBothWays(channels, wx, wy, sums);
        }
    }

private:
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
    uint64_t Word() { return (static_cast<uint64_t>(random_()) << 32) | random_(); }
    double Unit() { return std::ldexp(static_cast<double>(Word() >> 11), -53); }
    double Signed(double v) { return (random_() & 15) == 0 ? -v : v; }
    // An odd integer of `bits` bits (top bit set) times a power of two, about 2^exponent.
    double FewBitValue(int bits, int exponent) {
        uint64_t odd = (Word() >> (64 - bits)) | (uint64_t{1} << (bits - 1)) | 1;
        return std::ldexp(static_cast<double>(odd), exponent - (bits - 1));
    }

    std::mt19937 random_;
};

}  // namespace

// Every generator against the model, about 10^8 lane-steps in all.
TEST(FusedSum, MatchesTheModelTermByTerm) {
    const uint64_t budget = TermBudget();
    struct Share {
        const char* name;
        void (Terms::*generate)(Checker&, uint64_t);
        uint64_t part;    // of 8
        uint64_t redone;  // the constructions must reach the fallback for at least 1/redone of lanes
    };
    const Share shares[] = {{"real weight tables", &Terms::RealChains, 3, 0},
                            {"midpoints", &Terms::Midpoints, 2, 100},
                            {"few-bit operands", &Terms::FewBits, 2, 100},
                            {"random doubles", &Terms::RandomDoubles, 1, 0}};
    uint32_t seed = 1;
    for (const Share& share : shares) {
        Terms terms(seed++);
        Checker check(FusedSum::kMargin);
        (terms.*share.generate)(check, budget * share.part / 8);
        EXPECT_EQ(check.Differences(), 0u) << share.name << ", first: " << check.First();
        if (share.redone != 0) {
            EXPECT_GT(check.Redone(), check.Lanes() / share.redone) << share.name;
        }
        std::printf("%s: %llu lane-steps, %.3f%% computed again\n", share.name,
                    static_cast<unsigned long long>(check.Lanes()), 100.0 * check.Redone() / check.Lanes());
    }
}

// The margin is tight: half of it lets wrong sums through on the constructed cases, with short
// products and without. (If this fails, the cases no longer test the margin.)
TEST(FusedSum, HalfTheMarginGivesWrongSums) {
    for (const Checker::Ways ways : {Checker::Ways::General, Checker::Ways::ShortProducts}) {
        const bool shortOnly = ways == Checker::Ways::ShortProducts;
        SCOPED_TRACE(shortOnly ? "short products" : "general form");
        Terms terms(99), same(99);
        Checker half(FusedSum::kMargin / 2, ways), full(FusedSum::kMargin, ways);
        terms.Midpoints(half, 400'000, shortOnly);
        same.Midpoints(full, 400'000, shortOnly);
        EXPECT_GT(half.Differences(), 0u);
        EXPECT_EQ(full.Differences(), 0u) << full.First();
        std::printf("%s, half the margin: %llu wrong of %llu\n", shortOnly ? "short products" : "general form",
                    static_cast<unsigned long long>(half.Differences()), static_cast<unsigned long long>(half.Lanes()));
    }
}

// Channel means: the double quotient is taken only away from half-integers, and then equals
// the model's channel; exact half-integers, their neighbours and the clamp at 255 included.
TEST(FusedSum, RoundedQuotientMatchesTheModel) {
    std::mt19937 random(7);
    const auto unit = [&] { return std::ldexp(static_cast<double>(random() >> 5), -27); };
    uint64_t taken = 0, declined = 0;
    for (int n = 0; n < 2'000'000; ++n) {
        // Weight sums as areas (about 0.1 to 5000), or whole numbers as the integer form's.
        const double weightSum =
            (n & 1) != 0 ? std::ldexp(0.1 + unit() * 50.0, static_cast<int>(random() % 8)) : 1.0 + random() % 100000;
        double sum;
        switch (n % 4) {
            case 0:  // any mean 0..255 and a little beyond
                sum = weightSum * (unit() * 256.0);
                break;
            case 1:  // at a half-integer, as exactly as the double product allows
                sum = weightSum * (static_cast<double>(random() % 256) + 0.5);
                break;
            case 2: {  // a few units beside one
                const double at = weightSum * (static_cast<double>(random() % 256) + 0.5);
                sum = std::nextafter(at, (random() & 1) != 0 ? 0.0 : 1e9);
                break;
            }
            default:  // the largest means, the clamp and slightly negative sums
                sum = (random() & 1) != 0 ? weightSum * (254.5 + unit()) : -std::ldexp(unit(), -40) * weightSum;
        }
        uint32_t channel = 0;
        if (FusedSum::RoundedQuotient(sum, weightSum, channel)) {
            ++taken;
            ASSERT_EQ(channel, ModelChannel(sum, weightSum)) << Hex(sum) << " / " << Hex(weightSum);
        } else {
            ++declined;
        }
    }
    // Exact halves are declined; everything far from them is taken.
    uint32_t channel = 0;
    EXPECT_FALSE(FusedSum::RoundedQuotient(127.5 * 3.0, 3.0, channel));
    EXPECT_FALSE(FusedSum::RoundedQuotient(0.5, 1.0, channel));
    EXPECT_TRUE(FusedSum::RoundedQuotient(127.25 * 3.0, 3.0, channel));
    EXPECT_EQ(channel, 127u);
    EXPECT_TRUE(FusedSum::RoundedQuotient(300.0, 1.0, channel));
    EXPECT_EQ(channel, 255u);
    EXPECT_GT(declined, 100000u);
    EXPECT_GT(taken, 1000000u);
}
