#pragma once

// The portable form's running sums on doubles with fused multiply-add, four at once (red,
// green, blue and the weight sum, whose "channel" is 1), bit for bit the step of the
// resampler's model (resample/arearesample.cpp):
//
//   S' = dbl(ext(ext(C × wx) × wy) + S),  that is  round53(round64(round64(C·wx·wy) + S)),
//
// since C·wx (8 and 53 bits) is exact in extended precision. SoftExtended computes this on
// integer registers; here the exact value T = C·wx·wy + S is carried as a double r = dbl(T)
// plus a small remainder u: the product's error by fused multiply-add (TwoProduct), the sum's
// by TwoSum. The model's two roundings to 64 bits move T by at most 2^-64 × (2|P| + |S|), P
// the product (half a unit of the 64th bit each, of the product and of the sum), so the
// model's result lies in [T − m, T + m] with m that bound. When that whole interval lies
// strictly inside the interval of reals that round to r, the model's result rounds to r as
// well, and r is the answer.
//
// When every product C·wx·wy has at most 64 significant bits (the caller knows: short binary
// weights on one axis, such as 3/4, 1/2, 1/4), the product is not rounded at all and only the
// sum's rounding is left (m = 2^-64 × (|P| + |S|)). Then a sum exactly at a midpoint between
// two doubles, which such weights make often, is decided too: if the remainder is exact and T
// lies on the 64-bit grid, the model's sum is T itself and r = dbl(T) is the answer, a tie
// going to even as in the model.
//
// Otherwise (near a midpoint between two doubles, exact ties at bit 64, a sum at a power of
// two, cancellation) the term is computed again with SoftExtended, for well under one term in
// a hundred on photographs. The check does not delay the next term of the same sum, which
// waits only for r; its branch is almost never taken.
//
// The margin is the whole correctness argument: tests/resample/fusedsum_test.cpp compares
// this with the x87 unit and with SoftExtended over the cases that stress it, and checks that
// a margin half as wide gives wrong sums on those cases.
//
// Preconditions: rounding to nearest, no contraction of the code's own operations (the build's
// -ffp-contract=off), sums that are never -0 (they start at +0.0), no subnormal magnitudes, C
// a whole number 0..255 and finite weights (the resampler's are between about -2^-40 and 2).

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__AVX__) && defined(__FMA__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

// True where fused multiply-add is an instruction (64-bit ARM; x86-64 built with -mfma, which
// the portable build sets when the processor has it). Elsewhere std::fma may be a slow library
// routine, and the portable form keeps SoftExtended's loop.
#if defined(__FP_FAST_FMA)
inline constexpr bool kFastFusedMultiplyAdd = true;
#else
inline constexpr bool kFastFusedMultiplyAdd = false;
#endif

// Lanes travel by value only between inline helpers; GCC's note that 32-byte vectors would pass
// differently without AVX concerns calls across an ABI boundary, of which there are none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

class FusedSum {
public:
    // Four doubles side by side: one 256-bit register with AVX, two NEON registers on 64-bit
    // ARM, plain scalar code elsewhere (GCC's vector extensions lower each operation).
    using Lanes = double __attribute__((vector_size(32)));

    // The margin m as a multiple of 2|P| + |S|: 2^-64 is the model's bound; the factor
    // 1 + 2^-16 covers, with room to spare, everything this form itself rounds (the product's
    // third partial term, the remainder's sum, and m itself: all below 2^-40 of m).
    static constexpr double kMargin = 0x1.0001p-64;

    // Adds C × wx × wy to the four sums in memory, as the model does; starting sums are read
    // from `sums` unless Starts (then +0.0, which need not be stored). ExactProducts: the
    // caller guarantees that every C·wx·wy has at most 64 significant bits. Returns the number
    // of lanes computed again with SoftExtended (0 almost always).
    template <bool Starts, bool ExactProducts>
    static int Add(const Lanes& channels, double wx, double wy, double* sums, double margin = kMargin) {
        const Lanes S = Starts ? Lanes{} : Load(sums);
        // wx × wy = x + xl exactly, and C × x = q + ql exactly; C × xl is rounded once in
        // `lo`, an error below 2^-104 of the product (none with ExactProducts: lo is then the
        // product's few bits below q, a double).
        const double x = wx * wy;
        const double xl = std::fma(wx, wy, -x);
        const Lanes X = Lanes{} + x, XL = Lanes{} + xl;
        const Lanes q = channels * X;
        const Lanes ql = Fma(channels, X, -q);
        const Lanes lo = Fma(channels, XL, ql);
        // TwoSum twice: q + S = s + sl and s + t = r + u exactly, with t = sl + lo; so
        // T = r + u up to the error of lo and t, below 2^-100 of m.
        const Lanes s = q + S;
        const Lanes b = s - q;
        const Lanes sl = (q - (s - b)) + (S - b);
        const Lanes t = sl + lo;
        const Lanes r = s + t;
        Store(sums, r);
        const Lanes c = r - s;
        const Lanes u = (s - (r - c)) + (t - c);
        const Lanes aq = Abs(q);
        const Lanes m = (ExactProducts ? aq + Abs(S) : aq + aq + Abs(S)) * margin;
        const Lanes a = Abs(u) + m;
        // The gap from |r| down to the next double: the whole unit of the last place, or half
        // of it when |r| is a power of two, whose lower neighbour is closer. Every real within
        // half of it from r rounds to r. For r = 0 the neighbour's bits are a NaN, so the only
        // zero accepted is a = 0: a zero product added to a zero sum, exactly +0.
        const Lanes ar = Abs(r);
        const Lanes gap = ar - std::bit_cast<Lanes>(std::bit_cast<Bits>(ar) - 1);
        Mask ok = (a + a < gap) | (a == 0);
        if constexpr (ExactProducts) {
            // t is exact when undoing its addition gives back both parts, and then T = r + u.
            // T is on the 64-bit grid of r's binade (of a lower binade too, which is finer)
            // when u is a multiple of 2^-63 × 2^exponent(r), which adding and removing
            // 1.5 × 2^52 times that unit tests; with |u| at most half the gap, T cannot reach
            // the next binade. Then the model's sum is T itself, and r = dbl(T).
            const Lanes binade = std::bit_cast<Lanes>(std::bit_cast<Bits>(ar) & (Bits{} + 0x7FF0000000000000u));
            const Lanes grid = binade * 0x1.8p-11;
            const Lanes au = Abs(u);
            ok |= (t - sl == lo) & (t - lo == sl) & ((u + grid) - grid == u) & (au + au <= gap);
        }
        if (AllSet(ok)) [[likely]]
            return 0;
        return Redo(channels, wx, wy, S, ok, sums);
    }

    // The same for four channel values in memory and a margin, out of line, for tests.
    static int Add(const double channels[4], double wx, double wy, double sums[4], bool exactProducts, double margin);

    // The channel of a mean, rint(min(dbl(ext(sum) ÷ ext(weightSum)), 255)), from the double
    // quotient alone: the two roundings of the model and the one of the double division keep
    // it within 2^-42 of the exact quotient (below 512), so wherever no half-integer lies within
    // 2^-40 of the quotient the model's channel is the quotient's. Returns false near one (the
    // caller then divides as the model does, as it does for quotients below -0.5, which means
    // never are).
    static bool RoundedQuotient(double sum, double weightSum, uint32_t& channel) {
        const double q = sum / weightSum;
        if (q >= 255.0) {
            channel = 255;
            return true;
        }
        // Near 1.5 × 2^52 doubles are whole numbers 1 apart: k is q rounded to a whole number.
        constexpr double kShift = 0x1.8p52;
        const double k = (q + kShift) - kShift;
        if (!(q > -0.5 && std::fabs(q - k) < 0.5 - 0x1p-40)) return false;
        channel = static_cast<uint32_t>(static_cast<int32_t>(k));
        return true;
    }

    // One term by SoftExtended, in the model's order of operations: the exact fallback.
    static double Exact(double channel, double wx, double wy, double sum);

private:
    using Bits = uint64_t __attribute__((vector_size(32)));
    using Mask = int64_t __attribute__((vector_size(32)));

    [[gnu::always_inline]] static Lanes Load(const double* p) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static void Store(double* p, const Lanes& v) { std::memcpy(p, &v, sizeof v); }
    [[gnu::always_inline]] static Lanes Abs(const Lanes& v) {
        return std::bit_cast<Lanes>(std::bit_cast<Bits>(v) & (Bits{} + 0x7FFFFFFFFFFFFFFFu));
    }
    // a × b + c rounded once, lane by lane.
    [[gnu::always_inline]] static Lanes Fma(const Lanes& a, const Lanes& b, const Lanes& c) {
#if defined(__AVX__) && defined(__FMA__)
        return _mm256_fmadd_pd(a, b, c);
#elif defined(__aarch64__)
        float64x2_t a2[2], b2[2], c2[2];
        std::memcpy(a2, &a, sizeof a);
        std::memcpy(b2, &b, sizeof b);
        std::memcpy(c2, &c, sizeof c);
        const float64x2_t r2[2] = {vfmaq_f64(c2[0], a2[0], b2[0]), vfmaq_f64(c2[1], a2[1], b2[1])};
        Lanes r;
        std::memcpy(&r, r2, sizeof r);
        return r;
#else
        return Lanes{std::fma(a[0], b[0], c[0]), std::fma(a[1], b[1], c[1]), std::fma(a[2], b[2], c[2]),
                     std::fma(a[3], b[3], c[3])};
#endif
    }
    [[gnu::always_inline]] static bool AllSet(const Mask& m) {
#if defined(__AVX__)
        return _mm256_movemask_pd(std::bit_cast<__m256d>(m)) == 0xF;
#else
        return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
    }
    // The lanes that ok leaves out, again by SoftExtended; rare, so kept out of the loop.
    [[gnu::cold, gnu::noinline]] static int Redo(const Lanes& channels, double wx, double wy, const Lanes& sums,
                                                 const Mask& ok, double* out);
};

#pragma GCC diagnostic pop
