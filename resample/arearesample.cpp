#include "resample/arearesample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>
#include <system_error>
#include <thread>

#include "resample/extended.h"

#if defined(__SSE2__) && !defined(KAVRINO_PORTABLE_EXTENDED)
#include <emmintrin.h>
#endif

// The numeric model. Two formats: double (53-bit significand) and extended (64-bit
// significand, the x87 unit's 80-bit format). Every operation is rounded to extended, to
// nearest with ties to even; a value is rounded to a double (ToDouble, written dbl(...) in
// the comments) only where it is stored as one:
//   rx = dbl(w ÷ W); the reciprocal 1 ÷ rx and the products (1 ÷ rx) × j stay extended and
//   give the window x0 = floor((1 ÷ rx) × j), x1 = ceil((1 ÷ rx) × (j + 1)) − 1;
//   the weights wx = dbl(rx × (x + 1) − j) for x0, dbl((j + 1) − rx × x) for x1, rx between
//   (rows alike);
//   each position inside the source adds S = dbl(C × wx × wy + S) for each channel C, in
//   that order of operations, and SW = dbl(wx × wy + SW), windows visited row by row and
//   in ascending order;
//   the mean is dbl(S ÷ SW), clamped above at 255 and rounded to nearest even.
// The same model is written step by step in tests/resample/resample_reference_support.cpp,
// which the tests compare with this code; the two must change together. Extended (see
// resample/extended.h) is the x87 unit's long double on x86-64 and SoftExtended, the same
// operations on integer registers, elsewhere: the results are the same bits everywhere.
//
// Why there is no lower clamp: a weight is the length of an overlap, never negative in
// exact arithmetic; rounding can leave a window's end weight a few units in the last place
// below 0 (less than 2^-40 for any size a JPEG can have), while SW is about the
// destination pixel's area, near 1 or more. A mean is therefore a weighted mean of values
// 0..255 that lies above -2^-30, far above -0.5, and rounds to 0, never to -1. That
// matters because the channels are packed with shifts and ORs (RowWords, RowRgb): a -1,
// all bits set, would spill into the other channels, as 256 would without the upper
// clamp.

using ext = Extended;

namespace {

inline double dbl(ext v) { return ToDouble(v); }

}  // namespace

ResampleAxis BuildResampleAxis(int32_t sourceSize, int32_t destSize) {
    ResampleAxis axis;
    const double r = dbl(static_cast<ext>(destSize) / static_cast<ext>(sourceSize));
    axis.ratio = r;
    // The reciprocal is formed from the stored double and stays extended.
    const ext inverse = static_cast<ext>(1) / static_cast<ext>(r);
    axis.First.resize(static_cast<size_t>(destSize));
    axis.Last.resize(static_cast<size_t>(destSize));
    axis.WeightStart.resize(static_cast<size_t>(destSize));
    for (int32_t d = 0; d < destSize; ++d) {
        const ext lo = inverse * static_cast<ext>(d);
        const ext hi = inverse * static_cast<ext>(d + 1);
        const int32_t first = FloorToInt32(lo);
        const int32_t last = CeilToInt32(hi) - 1;
        axis.First[d] = first;
        axis.Last[d] = last;
        axis.WeightStart[d] = axis.Weights.size();
        for (int32_t s = first; s <= last; ++s) {
            double w;
            if (s == first) {
                // From the destination cell's left edge to the source cell's right edge.
                const ext right = static_cast<ext>(r) * static_cast<ext>(s + 1);
                w = dbl(right - static_cast<ext>(d));
            } else if (s == last) {
                // From the source cell's left edge to the destination cell's right edge.
                const ext left = static_cast<ext>(r) * static_cast<ext>(s);
                w = dbl(static_cast<ext>(d + 1) - left);
            } else {
                w = r;
            }
            axis.Weights.push_back(w);
        }
    }
    return axis;
}

namespace {

// Rounds a mean half to even after the upper clamp; means never fall below -0.5 (see the
// top of this file). Both forms round by the current mode, which is to nearest even (never
// changed); the plain one is chosen with the portable extended form.
#if defined(__SSE2__) && !defined(KAVRINO_PORTABLE_EXTENDED)
inline uint32_t ChannelOf(double mean) {
    if (mean > 255.0) mean = 255.0;
    return static_cast<uint32_t>(_mm_cvtsd_si32(_mm_set_sd(mean)));
}
#else
inline uint32_t ChannelOf(double mean) {
    if (mean > 255.0) mean = 255.0;
    // Near 1.5 × 2^52 doubles are whole numbers 1 apart, so the sum is the mean rounded to
    // a whole number (for |mean| < 2^51); the difference is then exact.
    constexpr double kShift = 0x1.8p52;
    const double rounded = (mean + kShift) - kShift;
    return static_cast<uint32_t>(static_cast<int32_t>(rounded));
}
#endif

// The channel of the mean sum ÷ weightSum, both doubles, as the model divides; the fused form
// first tries the double quotient (see resample/fusedsum.h).
inline uint32_t MeanChannel(double sum, double weightSum) {
    if constexpr (kFusedSums) {
        uint32_t channel;
        if (FusedSum::RoundedQuotient(sum, weightSum, channel)) [[likely]]
            return channel;
    }
    return ChannelOf(dbl(static_cast<ext>(sum) / static_cast<ext>(weightSum)));
}

// The largest power-of-two scale tried for the integer form of a weight.
constexpr int kMaxShift = 40;

// The k ≥ 0 for which w × 2^k is an integer, or -1 when none up to kMaxShift is.
int ShiftOf(double w) {
    if (w == 0.0) return 0;
    int e;
    const double m = std::frexp(w, &e);  // w = m × 2^e, 0.5 ≤ |m| < 1
    uint64_t bits = static_cast<uint64_t>(std::llabs(static_cast<long long>(std::ldexp(m, 53))));
    int shift = 53 - e;
    while ((bits & 1u) == 0) {
        bits >>= 1;
        --shift;
    }
    if (shift < 0) shift = 0;
    return shift <= kMaxShift ? shift : -1;
}

// The integer form of one axis: every weight inside the source times 2^shift, and the
// largest sum of the magnitudes of one window's units. False when some weight has none.
bool IntegerAxis(const ResampleAxis& axis, const std::vector<int32_t>& clippedLast, std::vector<int64_t>& units,
                 int64_t& maxSum) {
    int shift = 0;
    const std::size_t n = axis.First.size();
    for (std::size_t d = 0; d < n; ++d) {
        for (int32_t s = axis.First[d]; s <= clippedLast[d]; ++s) {
            const int k = ShiftOf(axis.Weights[axis.WeightStart[d] + static_cast<std::size_t>(s - axis.First[d])]);
            if (k < 0) return false;
            shift = std::max(shift, k);
        }
    }
    units.assign(axis.Weights.size(), 0);
    maxSum = 0;
    for (std::size_t d = 0; d < n; ++d) {
        int64_t sum = 0;
        for (int32_t s = axis.First[d]; s <= clippedLast[d]; ++s) {
            const std::size_t at = axis.WeightStart[d] + static_cast<std::size_t>(s - axis.First[d]);
            const double scaled = std::ldexp(axis.Weights[at], shift);  // exact: a whole number
            if (std::fabs(scaled) >= 0x1p52) return false;
            units[at] = static_cast<int64_t>(scaled);
            sum += std::llabs(units[at]);
            if (sum >= (int64_t{1} << 52)) return false;
        }
        maxSum = std::max(maxSum, sum);
    }
    return true;
}

std::vector<int32_t> ClippedLast(const ResampleAxis& axis, int32_t sourceSize) {
    std::vector<int32_t> last(axis.Last.size());
    for (std::size_t d = 0; d < last.size(); ++d)
        last[d] = std::min(axis.Last[d], sourceSize - 1);
    return last;
}

// The number of significant bits of w's significand (0 for 0): w is an odd integer of that
// many bits times a power of two.
int32_t LongestClippedWindow(const ResampleAxis& axis, const std::vector<int32_t>& clippedLast) {
    int32_t most = 1;
    for (std::size_t d = 0; d < clippedLast.size(); ++d)
        most = std::max(most, clippedLast[d] - axis.First[d] + 1);
    return most;
}

int SignificantBits(double w) {
    if (w == 0.0) return 0;
    int e;
    const double m = std::frexp(w, &e);
    const uint64_t bits = static_cast<uint64_t>(std::llabs(static_cast<long long>(std::ldexp(m, 53))));
    return 53 - std::countr_zero(bits);
}

int MaxSignificantBits(const ResampleAxis& axis, const std::vector<int32_t>& clippedLast) {
    int most = 0;
    for (std::size_t d = 0; d < axis.First.size(); ++d)
        for (int32_t s = axis.First[d]; s <= clippedLast[d]; ++s)
            most = std::max(most, SignificantBits(axis.Weight(static_cast<int32_t>(d), s)));
    return most;
}

// Channel values in extended form (exact), loaded instead of converting a byte on every use.
constexpr std::array<ext, 256> MakeChannelValues() {
    std::array<ext, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<ext>(c);
    return values;
}
constexpr std::array<ext, 256> kChannelValue = MakeChannelValues();

// A channel value in extended form. The x87 unit converts a 16-bit integer as it loads it
// (one fast instruction), where loading an 80-bit value from the table takes several; the
// portable form, whose conversion is a computation, takes the table.
inline ext ChannelValue(uint8_t c) {
    if constexpr (kPortableExtended)
        return kChannelValue[c];
    else
        return static_cast<ext>(static_cast<int16_t>(c));
}

// Destination columns whose positions are interleaved in the flattened order.
constexpr int32_t kInterleave = 4;

}  // namespace

int32_t LongestWindow(int32_t sourceSize, int32_t destSize) {
    const ResampleAxis axis = BuildResampleAxis(sourceSize, destSize);
    return LongestClippedWindow(axis, ClippedLast(axis, sourceSize));
}

// The integer form. When every weight of the x axis is a whole multiple of 2^-kx and every
// weight of the y axis one of 2^-ky, every product C × wx × wy is a whole multiple of
// 2^-(kx+ky), and so is every running sum. While those multiples stay below 2^53 (checked
// here with the largest window's sums and the largest channel value 255), every operation of
// the model is exact in double and in extended precision: no rounding happens at all. The
// sums then equal the integer sums of C × ux × uy (u = w × 2^k), in any order, and the
// mean SR ÷ SW equals the quotient of those integers, which is formed and rounded exactly
// as the model forms it. This is the case whenever both ratios are short binary fractions
// (5120 → 1920 and 2880 → 1080 are both 3/8).
AreaResampler::AreaResampler(int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight)
    : W_(sourceWidth),
      H_(sourceHeight),
      w_(destWidth),
      h_(destHeight),
      cols_(BuildResampleAxis(sourceWidth, destWidth)),
      rows_(BuildResampleAxis(sourceHeight, destHeight)) {
    colLast_ = ClippedLast(cols_, W_);
    rowLast_ = ClippedLast(rows_, H_);
    maxWindowRows_ = LongestClippedWindow(rows_, rowLast_);

    int64_t sumX = 0, sumY = 0;
    if (IntegerAxis(cols_, colLast_, colUnits_, sumX) && IntegerAxis(rows_, rowLast_, rowUnits_, sumY)) {
        const unsigned __int128 bound =
            static_cast<unsigned __int128>(255) * static_cast<uint64_t>(sumX) * static_cast<uint64_t>(sumY);
        integer_ = bound < (static_cast<unsigned __int128>(1) << 53);
    }
    if (integer_) {
        colUnitSum_.assign(static_cast<std::size_t>(w_), 0);
        for (int32_t j = 0; j < w_; ++j) {
            int64_t sum = 0;
            for (int32_t x = cols_.First[j]; x <= colLast_[j]; ++x)
                sum += colUnits_[cols_.WeightStart[j] + static_cast<std::size_t>(x - cols_.First[j])];
            colUnitSum_[static_cast<std::size_t>(j)] = sum;
        }
    } else {
        colUnits_.clear();
        rowUnits_.clear();
        PlanExtended();
    }
}

// The extended form visits, for each source row of the window, every destination column's
// positions. A column's sums only ever meet that column's own positions, so any order that
// keeps each column's positions ascending gives the same sums bit for bit. Each running sum
// is a chain of dependent additions, each rounded through a stored double; to let the
// chains of different columns run side by side instead of one after the other, the first
// positions of all columns come first, and then the further positions of kInterleave
// neighbouring columns are taken in turn (the second positions of all four, then the third
// ones, ...). Windows of different lengths simply drop out of the turn when they end.
//
// Exact products: channel values have at most 8 bits and weights at most 53, so
// ext(C × wx) is always exact. When moreover the significands of every wx and every wy
// together have at most 64 bits, ext(wx × wy) is exact too, and then
// ext(ext(C × wx) × wy) and ext(C × ext(wx × wy)) are both the one rounding of the exact
// C·wx·wy: the product wx × wy, which SW needs anyway, serves the three channels.
// This holds whenever one axis has short binary weights (2560 → 1920 has 3/4, 1/2, 1/4).
void AreaResampler::PlanExtended() {
    // First every column's first position (its window is never empty), then the rest.
    for (int32_t j = 0; j < w_; ++j)
        positions_.push_back(
            {cols_.Weight(j, cols_.First[static_cast<std::size_t>(j)]), cols_.First[static_cast<std::size_t>(j)], j});
    for (int32_t jb = 0; jb < w_; jb += kInterleave) {
        const int32_t je = std::min(w_, jb + kInterleave);
        for (int32_t rank = 1;; ++rank) {
            bool any = false;
            for (int32_t j = jb; j < je; ++j) {
                const int32_t x = cols_.First[static_cast<std::size_t>(j)] + rank;
                if (x <= colLast_[static_cast<std::size_t>(j)]) {
                    positions_.push_back({cols_.Weight(j, x), x, j});
                    any = true;
                }
            }
            if (!any) break;
        }
    }
    exactProducts_ = MaxSignificantBits(cols_, colLast_) + MaxSignificantBits(rows_, rowLast_) <= 64;
    exactTerms_ = MaxSignificantBits(cols_, colLast_) + MaxSignificantBits(rows_, rowLast_) + 8 <= 64;

    // Distinct column windows, told apart by the bits of their clipped weights.
    std::map<std::vector<uint64_t>, int32_t> windows;
    std::vector<int32_t> sumOf(static_cast<std::size_t>(w_));
    std::vector<Position> shared;
    for (int32_t j = 0; j < w_; ++j) {
        std::vector<uint64_t> key;
        for (int32_t x = cols_.First[static_cast<std::size_t>(j)]; x <= colLast_[static_cast<std::size_t>(j)]; ++x)
            key.push_back(std::bit_cast<uint64_t>(cols_.Weight(j, x)));
        const auto [at, added] = windows.try_emplace(std::move(key), static_cast<int32_t>(windows.size()));
        sumOf[static_cast<std::size_t>(j)] = at->second;
        if (added)
            for (int32_t x = cols_.First[static_cast<std::size_t>(j)]; x <= colLast_[static_cast<std::size_t>(j)]; ++x)
                shared.push_back({cols_.Weight(j, x), x, at->second});
    }
    // Worth it only when it saves most of SW's work.
    if (2 * shared.size() <= positions_.size()) {
        sharedWeights_ = true;
        weightPositions_ = std::move(shared);
        weightSumOf_ = std::move(sumOf);
        weightSums_ = static_cast<int32_t>(windows.size());
    }
}

AreaResampler::Scratch AreaResampler::MakeScratch() const {
    Scratch s;
    if (integer_)
        s.whole.assign(static_cast<std::size_t>(w_) * 3u, 0);
    else
        s.sums.assign(static_cast<std::size_t>(w_) * 4u + static_cast<std::size_t>(weightSums_), 0.0);
    return s;
}

namespace {

// One source row's terms for every destination column. GCC's straight-line vectorizer would
// pair the stored sums into vector registers through extra stores and loads; each sum is
// rather stored once and read back by the next term directly.
// Starts: the positions are the very first ones of their columns' windows (first row, first
// column), where every sum still holds its starting 0.0; the literal 0.0 is added instead of
// the stored one (the same addition, -0 included), so the sums need no clearing.
template <bool Starts, bool ExactProducts, bool WeightsInline, class Position>
__attribute__((optimize("no-tree-slp-vectorize"))) void AccumulateRow(const Position* begin, const Position* end,
                                                                      const uint8_t* src, PixelLayout layout,
                                                                      double wyDouble, double* sums) {
    const int stride = layout.stride, oR = layout.red, oG = layout.green, oB = layout.blue;
    const ext wy = static_cast<ext>(wyDouble);
    const auto sum = [](const double* at) { return static_cast<ext>(Starts ? 0.0 : *at); };
    for (const Position* it = begin; it != end; ++it) {
        const Position& q = *it;
        const uint8_t* p = src + static_cast<std::ptrdiff_t>(q.x) * stride;
        const ext R = ChannelValue(p[oR]);
        const ext G = ChannelValue(p[oG]);
        const ext B = ChannelValue(p[oB]);
        const ext wx = static_cast<ext>(q.wx);
        double* s = sums + static_cast<std::size_t>(q.column) * 4u;
        if constexpr (ExactProducts) {
            const ext w = wx * wy;  // exact
            s[0] = dbl(R * w + sum(s));
            s[1] = dbl(G * w + sum(s + 1));
            s[2] = dbl(B * w + sum(s + 2));
            if constexpr (WeightsInline) s[3] = dbl(w + sum(s + 3));
        } else {
            s[0] = dbl(R * wx * wy + sum(s));
            s[1] = dbl(G * wx * wy + sum(s + 1));
            s[2] = dbl(B * wx * wy + sum(s + 2));
            if constexpr (WeightsInline) s[3] = dbl(wx * wy + sum(s + 3));
        }
    }
}

}  // namespace

// The model, one destination row at a time. For each destination pixel the window is
// visited row by row and, within a row, column by column, in ascending order, as the model
// demands; the rows of the window are the outer loop here so that one row's weight wy is
// loaded once and the running sums of all destination columns are carried in memory.
// Positions beyond the source's edges add nothing and are left out by the clipped bounds.
// Each term is formed as C × wx, then × wy (or as C × (wx × wy) where that is the same,
// see PlanExtended), added to the running sum, and stored as a double.
template <class Store>
void AreaResampler::RowExtended(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch,
                                Store store) const {
    double* const sums = scratch.sums.data();
    // The columns' own sums are started by the window's first row; only the shared SWs
    // need clearing.
    std::fill(scratch.sums.begin() + static_cast<std::ptrdiff_t>(w_) * 4, scratch.sums.end(), 0.0);
    const int32_t y0 = rows_.First[static_cast<std::size_t>(i)], y1 = rowLast_[static_cast<std::size_t>(i)];
    const double* wys = rows_.Weights.data() + rows_.WeightStart[static_cast<std::size_t>(i)];
    double* const weightSums = sums + static_cast<std::size_t>(w_) * 4u;
    for (int32_t y = y0; y <= y1; ++y) {
        const double wy = wys[y - y0];
        const uint8_t* src = rows[y - y0];
        if (sharedWeights_) {
            for (const Position& q : weightPositions_) {
                double& sw = weightSums[q.column];
                sw = dbl(static_cast<ext>(q.wx) * static_cast<ext>(wy) + static_cast<ext>(sw));
            }
        }
        // The first w positions are the columns' first ones (see PlanExtended).
        const Position* const starts = positions_.data();
        const Position* const rest = starts + w_;
        const Position* const end = starts + positions_.size();
        const auto accumulate = [&]<bool Exact, bool Inline>() {
            if (y == y0)
                AccumulateRow<true, Exact, Inline>(starts, rest, src, layout, wy, sums);
            else
                AccumulateRow<false, Exact, Inline>(starts, rest, src, layout, wy, sums);
            AccumulateRow<false, Exact, Inline>(rest, end, src, layout, wy, sums);
        };
        if (sharedWeights_) {
            if (exactProducts_)
                accumulate.template operator()<true, false>();
            else
                accumulate.template operator()<false, false>();
        } else {
            if (exactProducts_)
                accumulate.template operator()<true, true>();
            else
                accumulate.template operator()<false, true>();
        }
    }
    const double* s = sums;
    for (int32_t j = 0; j < w_; ++j, s += 4) {
        const ext sw = static_cast<ext>(sharedWeights_ ? weightSums[weightSumOf_[static_cast<std::size_t>(j)]] : s[3]);
        store(j, ChannelOf(dbl(static_cast<ext>(s[0]) / sw)), ChannelOf(dbl(static_cast<ext>(s[1]) / sw)),
              ChannelOf(dbl(static_cast<ext>(s[2]) / sw)));
    }
}

namespace {

// Channel values as doubles, for the fused form's lanes.
constexpr std::array<double, 256> MakeChannelDoubles() {
    std::array<double, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<double>(c);
    return values;
}
constexpr std::array<double, 256> kChannelDouble = MakeChannelDoubles();

// One source row's terms for every destination column, as AccumulateRow, with the four sums
// of a column side by side (R, G, B and SW, whose channel is 1). Starts as there.
template <bool Starts, bool ExactTerms, class Position>
void AccumulateFused(const Position* begin, const Position* end, const uint8_t* src, PixelLayout layout, double wy,
                     double* sums) {
    const int stride = layout.stride, oR = layout.red, oG = layout.green, oB = layout.blue;
    for (const Position* it = begin; it != end; ++it) {
        const Position& q = *it;
        const uint8_t* p = src + static_cast<std::ptrdiff_t>(q.x) * stride;
        const FusedSum::Lanes channels = {kChannelDouble[p[oR]], kChannelDouble[p[oG]], kChannelDouble[p[oB]], 1.0};
        FusedSum::Add<Starts, ExactTerms>(channels, q.wx, wy, sums + static_cast<std::size_t>(q.column) * 4u);
    }
}

}  // namespace

// The portable form where fused multiply-add is an instruction (see resample/fusedsum.h): the
// terms of RowExtended in the same order, each adding to a column's four sums at once. SW
// always rides along in the fourth lane, where it costs nothing, so the shared weight sums are
// not used; they are the same numbers.
template <class Store>
void AreaResampler::RowFused(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch,
                             Store store) const {
    double* const sums = scratch.sums.data();
    const int32_t y0 = rows_.First[static_cast<std::size_t>(i)], y1 = rowLast_[static_cast<std::size_t>(i)];
    const double* wys = rows_.Weights.data() + rows_.WeightStart[static_cast<std::size_t>(i)];
    // The first w positions are the columns' first ones (see PlanExtended).
    const Position* const starts = positions_.data();
    const Position* const rest = starts + w_;
    const Position* const end = starts + positions_.size();
    for (int32_t y = y0; y <= y1; ++y) {
        const double wy = wys[y - y0];
        const uint8_t* src = rows[y - y0];
        const auto accumulate = [&]<bool ExactTerms>() {
            if (y == y0)
                AccumulateFused<true, ExactTerms>(starts, rest, src, layout, wy, sums);
            else
                AccumulateFused<false, ExactTerms>(starts, rest, src, layout, wy, sums);
            AccumulateFused<false, ExactTerms>(rest, end, src, layout, wy, sums);
        };
        if (exactTerms_)
            accumulate.template operator()<true>();
        else
            accumulate.template operator()<false>();
    }
    const double* s = sums;
    for (int32_t j = 0; j < w_; ++j, s += 4)
        store(j, MeanChannel(s[0], s[3]), MeanChannel(s[1], s[3]), MeanChannel(s[2], s[3]));
}

// The integer form (see the constructor): exact sums, so each source row's horizontal sums
// are formed first and then weighted by the row's unit.
template <class Store>
void AreaResampler::RowInteger(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch,
                               Store store) const {
    int64_t* const whole = scratch.whole.data();
    std::fill(scratch.whole.begin(), scratch.whole.end(), 0);
    const int32_t y0 = rows_.First[static_cast<std::size_t>(i)], y1 = rowLast_[static_cast<std::size_t>(i)];
    const int64_t* uys = rowUnits_.data() + rows_.WeightStart[static_cast<std::size_t>(i)];
    int64_t rowUnitSum = 0;
    const int stride = layout.stride, oR = layout.red, oG = layout.green, oB = layout.blue;
    for (int32_t y = y0; y <= y1; ++y) {
        const int64_t uy = uys[y - y0];
        rowUnitSum += uy;
        const uint8_t* src = rows[y - y0];
        int64_t* s = whole;
        for (int32_t j = 0; j < w_; ++j, s += 3) {
            const int32_t x0 = cols_.First[static_cast<std::size_t>(j)], x1 = colLast_[static_cast<std::size_t>(j)];
            const int64_t* uxs = colUnits_.data() + cols_.WeightStart[static_cast<std::size_t>(j)] - x0;
            int64_t r = 0, g = 0, b = 0;
            const uint8_t* p = src + static_cast<std::ptrdiff_t>(x0) * stride;
            for (int32_t x = x0; x <= x1; ++x, p += stride) {
                const int64_t ux = uxs[x];
                r += p[oR] * ux;
                g += p[oG] * ux;
                b += p[oB] * ux;
            }
            s[0] += r * uy;
            s[1] += g * uy;
            s[2] += b * uy;
        }
    }
    const int64_t* s = whole;
    for (int32_t j = 0; j < w_; ++j, s += 3) {
        if constexpr (kFusedSums) {
            // The sums and their weight lie below 2^53 (see the constructor): exact as doubles.
            const double sw = static_cast<double>(colUnitSum_[static_cast<std::size_t>(j)] * rowUnitSum);
            store(j, MeanChannel(static_cast<double>(s[0]), sw), MeanChannel(static_cast<double>(s[1]), sw),
                  MeanChannel(static_cast<double>(s[2]), sw));
        } else {
            const ext sw = static_cast<ext>(colUnitSum_[static_cast<std::size_t>(j)] * rowUnitSum);
            store(j, ChannelOf(dbl(static_cast<ext>(s[0]) / sw)), ChannelOf(dbl(static_cast<ext>(s[1]) / sw)),
                  ChannelOf(dbl(static_cast<ext>(s[2]) / sw)));
        }
    }
}

template <class Store>
void AreaResampler::Row(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch,
                        Store store) const {
    if (integer_) {
        RowInteger(i, rows, layout, scratch, store);
    } else {
        if constexpr (kFusedSums)
            RowFused(i, rows, layout, scratch, store);
        else
            RowExtended(i, rows, layout, scratch, store);
    }
}

void AreaResampler::RowRgb(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch,
                           uint8_t* out) const {
    Row(i, rows, layout, scratch, [out](int32_t j, uint32_t r, uint32_t g, uint32_t b) {
        uint8_t* p = out + static_cast<std::ptrdiff_t>(j) * 3;
        p[0] = static_cast<uint8_t>(r);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(b);
    });
}

void AreaResampler::RowWords(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch,
                             uint32_t* out) const {
    Row(i, rows, layout, scratch,
        [out](int32_t j, uint32_t r, uint32_t g, uint32_t b) { out[j] = (r << 16) | (g << 8) | b; });
}

void AreaResample(const PixelBuffer& source, PixelBuffer& dest) {
    const AreaResampler plan(source.width, source.height, dest.width, dest.height);
    std::vector<const uint8_t*> rowBytes(static_cast<std::size_t>(source.height));
    for (int32_t y = 0; y < source.height; ++y)
        rowBytes[static_cast<std::size_t>(y)] = reinterpret_cast<const uint8_t*>(source.Row(y));

    auto band = [&](int32_t from, int32_t to, AreaResampler::Scratch& scratch) {
        for (int32_t i = from; i < to; ++i)
            plan.RowWords(i, rowBytes.data() + plan.LowestSourceRow(i), kWordLayout, scratch, dest.Row(i));
    };

    // Rows are independent, so a second thread takes the lower half; small jobs stay on one.
    const int32_t h = dest.height;
    const uint64_t work = static_cast<uint64_t>(source.width) * static_cast<uint64_t>(source.height) +
                          static_cast<uint64_t>(dest.width) * static_cast<uint64_t>(h);
    AreaResampler::Scratch mine = plan.MakeScratch();
    if (h < 2 || work < (uint64_t{1} << 18)) {
        band(0, h, mine);
        return;
    }
    AreaResampler::Scratch theirs = plan.MakeScratch();
    const int32_t split = h / 2;
    std::exception_ptr failure;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                band(0, split, theirs);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        band(0, h, mine);  // no second thread to be had: the same result on this one
        return;
    }
    try {
        band(split, h, mine);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failure) std::rethrow_exception(failure);
}
