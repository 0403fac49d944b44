// SoftExtended, the portable extended arithmetic, against the x87 unit's long double bit for
// bit: conversions, the four operations, rounding to double, floor and ceiling, over random
// operands and the edges where rounding goes wrong first (ties, exact halves, carries to the
// next power of two, cancellation, subnormal and overflowing doubles). Needs a long double
// with a 64-bit significand to compare with, so it runs on x86-64 only (in every build there).
#include "resample/softextended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "resample/extended.h"

#if LDBL_MANT_DIG == 64

namespace {

// The x87 value of the same number (exact: both have 64-bit significands, and the tests keep
// exponents inside the x87 range).
long double X87(SoftExtended v) {
    const long double magnitude = std::ldexp(static_cast<long double>(v.Significand()), v.Exponent());
    return v.Negative() ? -magnitude : magnitude;
}

// The 80 bits of an x87 value: significand and sign with exponent (the rest is padding).
std::string Bits(long double v) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &v, 10);
    uint64_t significand;
    uint16_t top;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&top, bytes + 8, 2);
    std::ostringstream out;
    out << std::hex << top << ":" << significand << " (" << static_cast<double>(v) << ")";
    return out.str();
}

uint64_t DoubleBits(double v) { return std::bit_cast<uint64_t>(v); }

// Operands of the shapes that matter: random significands, all ones, a lone top bit, a top
// bit with one low bit (just above a power of two), and values just below a power of two;
// exponents near each other (carries and cancellation) or far apart (only sticky bits
// survive).
class Operands {
public:
    explicit Operands(uint32_t seed) : random_(seed) {}

    uint64_t Significand() {
        switch (random_() % 8) {
            case 0:
                return ~uint64_t{0};
            case 1:
                return uint64_t{1} << 63;
            case 2:
                return (uint64_t{1} << 63) | 1;
            case 3:
                return (uint64_t{1} << 63) | (Word() >> (1 + random_() % 63));  // few low bits
            case 4:
                return Word() | (uint64_t{1} << 63) | 0x7FF;  // round bit region all ones
            case 5:
                return ((Word() | (uint64_t{1} << 63)) & ~uint64_t{0x7FF}) | 0x400;  // a double tie
            default:
                return Word() | (uint64_t{1} << 63);
        }
    }
    // Exponents kept within ±3000 so products and quotients stay in the x87 range.
    int32_t Exponent(int32_t near) {
        const int32_t spread[] = {0, 1, 2, 3, 63, 64, 65, 66, 120, 127, 128, 200};
        const int32_t d = spread[random_() % std::size(spread)];
        return near + ((random_() & 1) != 0 ? d : -d);
    }
    SoftExtended Value(int32_t exponent) {
        return SoftExtended::FromParts((random_() & 1) != 0, Significand(), exponent - 63);
    }
    SoftExtended Value() { return Value(static_cast<int32_t>(random_() % 6000) - 3000); }
    double Double() {
        for (;;) {
            const double d = std::bit_cast<double>(Word());
            if (std::isfinite(d)) return d;
        }
    }
    uint64_t Word() { return (static_cast<uint64_t>(random_()) << 32) | random_(); }
    std::mt19937& Random() { return random_; }

private:
    std::mt19937 random_;
};

bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// The operands are described only when the results differ (building the text is slow).
#define ASSERT_SAME_BITS(soft, x87, what)                  \
    do {                                                   \
        const long double got_ = X87(soft), want_ = (x87); \
        if (!SameBits(got_, want_)) {                      \
            ASSERT_EQ(Bits(got_), Bits(want_)) << what;    \
        }                                                  \
    } while (false)

std::string Show(long double a, long double b) { return Bits(a) + " , " + Bits(b); }

}  // namespace

TEST(SoftExtended, ConversionsFromDoublesAndIntegersAreExact) {
    Operands ops(1);
    std::vector<double> doubles = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   0.5,
                                   255.0,
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(),
                                   -std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::max(),
                                   std::nextafter(1.0, 0.0),
                                   std::ldexp(1.0, -54)};
    for (int k = 0; k < 20000; ++k)
        doubles.push_back(ops.Double());
    for (double d : doubles)
        ASSERT_SAME_BITS(SoftExtended(d), static_cast<long double>(d), std::to_string(d));

    std::vector<int64_t> integers = {0,
                                     1,
                                     -1,
                                     255,
                                     std::numeric_limits<int32_t>::max(),
                                     std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int64_t>::max(),
                                     std::numeric_limits<int64_t>::min()};
    for (int k = 0; k < 20000; ++k)
        integers.push_back(static_cast<int64_t>(ops.Word()) >> (ops.Random()() % 64));
    for (int64_t i : integers)
        ASSERT_SAME_BITS(SoftExtended(i), static_cast<long double>(i), std::to_string(i));
    for (int32_t i : {0, 7, -7, 65500, -65500})
        ASSERT_SAME_BITS(SoftExtended(i), static_cast<long double>(i), std::to_string(i));
}

TEST(SoftExtended, SignedZerosAndExactCancellation) {
    const SoftExtended pz(0.0), nz(-0.0), one(1.0), minusOne(-1.0);
    const long double lpz = 0.0L, lnz = -0.0L;
    ASSERT_SAME_BITS(pz + nz, lpz + lnz, "+0 + -0");
    ASSERT_SAME_BITS(nz + nz, lnz + lnz, "-0 + -0");
    ASSERT_SAME_BITS(nz - pz, lnz - lpz, "-0 - +0");
    ASSERT_SAME_BITS(one - one, 1.0L - 1.0L, "1 - 1");
    ASSERT_SAME_BITS(minusOne + one, -1.0L + 1.0L, "-1 + 1");
    ASSERT_SAME_BITS(minusOne * pz, -1.0L * lpz, "-1 * +0");
    ASSERT_SAME_BITS(nz / one, lnz / 1.0L, "-0 / 1");
    ASSERT_SAME_BITS(pz / minusOne, lpz / -1.0L, "+0 / -1");
    EXPECT_EQ(DoubleBits(ToDouble(nz)), DoubleBits(-0.0));
    EXPECT_EQ(DoubleBits(ToDouble(nz + nz)), DoubleBits(-0.0));
}

// + − × ÷ on random operands with exponents near and far apart.
TEST(SoftExtended, ArithmeticMatchesTheX87Unit) {
    Operands ops(2);
    for (int k = 0; k < 1000000; ++k) {
        const int32_t e = static_cast<int32_t>(ops.Random()() % 4000) - 2000;
        const SoftExtended a = ops.Value(e), b = ops.Value(ops.Exponent(e));
        const long double la = X87(a), lb = X87(b);
        ASSERT_SAME_BITS(a + b, la + lb, "+ " + Show(la, lb));
        ASSERT_SAME_BITS(a - b, la - lb, "- " + Show(la, lb));
        ASSERT_SAME_BITS(b - a, lb - la, "- " + Show(lb, la));
        ASSERT_SAME_BITS(a * b, la * lb, "* " + Show(la, lb));
        ASSERT_SAME_BITS(a / b, la / lb, "/ " + Show(la, lb));
        ASSERT_SAME_BITS(b / a, lb / la, "/ " + Show(lb, la));
    }
}

// Products and sums whose exact value lies exactly halfway between two extended values:
// an odd 65-bit product (small odd factor times a long odd one), and sums of values one
// and two bits apart. Ties go to the even significand.
TEST(SoftExtended, TiesGoToEven) {
    Operands ops(3);
    int ties = 0;
    for (int k = 0; k < 100000; ++k) {
        const uint64_t small = 3 + 2 * (ops.Random()() % 8);
        const uint64_t odd = ops.Word() | 1 | (uint64_t{1} << 63);
        const SoftExtended a = SoftExtended::FromParts(false, small, 0);
        const SoftExtended b = SoftExtended::FromParts((k & 1) != 0, odd >> (ops.Random()() % 4), 0);
        const unsigned __int128 exact = static_cast<unsigned __int128>(small) * b.Significand();
        if ((exact >> 64) == 1 && (exact & 1) != 0) ++ties;
        ASSERT_SAME_BITS(a * b, X87(a) * X87(b), "* " + Show(X87(a), X87(b)));

        // 2^63·x + 1/2 and + 3/2 ulp: exact halves above an odd and an even significand.
        const SoftExtended big = SoftExtended::FromParts(false, odd - (k & 1), 1);
        for (uint64_t half : {1u, 3u}) {
            const SoftExtended h = SoftExtended::FromParts((k & 2) != 0, half, 0);
            ASSERT_SAME_BITS(big + h, X87(big) + X87(h), "+ " + Show(X87(big), X87(h)));
            ASSERT_SAME_BITS(big - h, X87(big) - X87(h), "- " + Show(X87(big), X87(h)));
        }
    }
    EXPECT_GT(ties, 1000);  // the table above really makes ties
}

// Around powers of two: a carry out of the significand, and cancellation down to one bit.
TEST(SoftExtended, NearPowersOfTwo) {
    for (int32_t e = -70; e <= 70; e += 7) {
        const SoftExtended below = SoftExtended::FromParts(false, ~uint64_t{0}, e);  // 2^(e+64) − 2^e
        const SoftExtended power = SoftExtended::FromParts(false, 1, e + 64);
        const SoftExtended justAbove = SoftExtended::FromParts(false, (uint64_t{1} << 63) | 1, e + 1);
        for (int32_t shift = -2; shift <= 130; ++shift) {
            for (const SoftExtended& x : {below, power, justAbove}) {
                for (uint64_t tail : {uint64_t{1}, uint64_t{3}, ~uint64_t{0}}) {
                    const SoftExtended y = SoftExtended::FromParts(false, tail, e - shift);
                    ASSERT_SAME_BITS(x + y, X87(x) + X87(y), "+ " + Show(X87(x), X87(y)));
                    ASSERT_SAME_BITS(x - y, X87(x) - X87(y), "- " + Show(X87(x), X87(y)));
                    ASSERT_SAME_BITS(x * y, X87(x) * X87(y), "* " + Show(X87(x), X87(y)));
                    ASSERT_SAME_BITS(x / y, X87(x) / X87(y), "/ " + Show(X87(x), X87(y)));
                }
            }
        }
        ASSERT_SAME_BITS(power - below, X87(power) - X87(below), "power - below");
        ASSERT_SAME_BITS(justAbove - power, X87(justAbove) - X87(power), "justAbove - power");
    }
}

// Rounding to double: normal values with ties above odd and even significands, values
// that carry into the next binade, subnormal doubles (rounded once, at their own unit),
// values below half the smallest subnormal, and values beyond the largest double.
TEST(SoftExtended, ToDoubleMatchesTheX87Store) {
    Operands ops(4);
    std::vector<SoftExtended> values;
    for (int32_t top : {-1200, -1100, -1080, -1076, -1075, -1074, -1073, -1060, -1023, -1022, -1021, -1, 0, 1, 1022,
                        1023, 1024, 1030}) {
        for (uint64_t sig : {uint64_t{1} << 63, (uint64_t{1} << 63) | 0x400, (uint64_t{1} << 63) | 0xC00,
                             (uint64_t{1} << 63) | 0x401, ~uint64_t{0}, ~uint64_t{0} - 0x3FF, ~uint64_t{0} - 0x400}) {
            values.push_back(SoftExtended::FromParts(false, sig, top - 63));
            values.push_back(SoftExtended::FromParts(true, sig, top - 63));
        }
        for (int k = 0; k < 2000; ++k)
            values.push_back(ops.Value(top));
    }
    for (int k = 0; k < 200000; ++k)
        values.push_back(ops.Value(static_cast<int32_t>(ops.Random()() % 2400) - 1200));
    for (const SoftExtended& v : values) {
        const long double x = X87(v);
        ASSERT_EQ(DoubleBits(ToDouble(v)), DoubleBits(static_cast<double>(x))) << Bits(x);
    }
}

TEST(SoftExtended, FloorAndCeilingAreExact) {
    Operands ops(5);
    std::vector<SoftExtended> values = {SoftExtended(0.0),
                                        SoftExtended(-0.0),
                                        SoftExtended(0.5),
                                        SoftExtended(-0.5),
                                        SoftExtended(std::ldexp(1.0, -80)),
                                        SoftExtended(-std::ldexp(1.0, -80))};
    for (int32_t i : {1, -1, 5, -5, 2147483647, -2147483647})
        values.push_back(SoftExtended(i));
    for (int k = 0; k < 200000; ++k) {
        // Magnitudes below 2^31 with and without a fraction, and just beside whole numbers.
        const int32_t top = static_cast<int32_t>(ops.Random()() % 100) - 69;
        values.push_back(ops.Value(top));
        const SoftExtended whole(static_cast<int32_t>(ops.Random()() >> 1) >> (ops.Random()() % 31));
        const SoftExtended bit = SoftExtended::FromParts(false, 1, -static_cast<int32_t>(ops.Random()() % 70));
        values.push_back(whole + bit);
        values.push_back(whole - bit);
    }
    for (const SoftExtended& v : values) {
        const long double x = X87(v);
        ASSERT_EQ(FloorToInt32(v), static_cast<int32_t>(std::floor(x))) << Bits(x);
        ASSERT_EQ(CeilToInt32(v), static_cast<int32_t>(std::ceil(x))) << Bits(x);
    }
}

// The resampler's own chains for many sizes: ratio, reciprocal, window bounds and end
// weights, as resample/arearesample.cpp forms them.
TEST(SoftExtended, ResamplerChainsForManySizes) {
    const auto check = [](int32_t source, int32_t dest) {
        const double r = ToDouble(SoftExtended(dest) / SoftExtended(source));
        const double lr = static_cast<double>(static_cast<long double>(dest) / static_cast<long double>(source));
        ASSERT_EQ(DoubleBits(r), DoubleBits(lr)) << source << "->" << dest;
        const SoftExtended inverse = SoftExtended(1) / SoftExtended(r);
        const long double linverse = 1.0L / static_cast<long double>(r);
        ASSERT_SAME_BITS(inverse, linverse, "1 / r");
        for (int32_t d = 0; d <= dest; d += 1 + dest / 50) {
            const SoftExtended lo = inverse * SoftExtended(d);
            const long double llo = linverse * static_cast<long double>(d);
            ASSERT_EQ(FloorToInt32(lo), static_cast<int32_t>(std::floor(llo)));
            ASSERT_EQ(CeilToInt32(lo), static_cast<int32_t>(std::ceil(llo)));
            const int32_t s = FloorToInt32(lo);
            const double w1 = ToDouble(SoftExtended(r) * SoftExtended(s + 1) - SoftExtended(d));
            const double lw1 = static_cast<double>(static_cast<long double>(r) * static_cast<long double>(s + 1) - d);
            ASSERT_EQ(DoubleBits(w1), DoubleBits(lw1)) << source << "->" << dest << " @" << d;
            const double w2 = ToDouble(SoftExtended(d + 1) - SoftExtended(r) * SoftExtended(s));
            const double lw2 = static_cast<double>(static_cast<long double>(d + 1) -
                                                   static_cast<long double>(r) * static_cast<long double>(s));
            ASSERT_EQ(DoubleBits(w2), DoubleBits(lw2)) << source << "->" << dest << " @" << d;
        }
    };
    for (int32_t source = 1; source <= 300; ++source)
        for (int32_t dest = 1; dest <= 300; dest += 1 + dest / 7)
            check(source, dest);
    std::mt19937 random(6);
    for (int k = 0; k < 3000; ++k)
        check(1 + static_cast<int32_t>(random() % 65500), 1 + static_cast<int32_t>(random() % 65500));
}

#else

TEST(SoftExtended, NeedsTheX87FormToCompareWith) {
    GTEST_SKIP() << "long double here is not the x87 format; the comparison runs on x86-64";
}

#endif
