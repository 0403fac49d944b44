#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "resample/pixelbuffer.h"

// The windows and weights of one axis: for every destination index d, the source indices
// First[d]..Last[d] (inclusive; Last may lie one beyond the source) and their weights
// Weights[WeightStart[d] + (s - First[d])]. They depend only on the two sizes, so they are
// built once per call and then only read (rows may be shared between threads).
struct ResampleAxis {
    double ratio = 0.0;  // destination units per source unit, dbl(ext(dest ÷ source))
    std::vector<int32_t> First;
    std::vector<int32_t> Last;
    std::vector<std::size_t> WeightStart;
    std::vector<double> Weights;

    double Weight(int32_t d, int32_t s) const {
        return Weights[WeightStart[d] + static_cast<std::size_t>(s - First[d])];
    }
};

// Builds the table for sourceSize → destSize (both at least 1).
ResampleAxis BuildResampleAxis(int32_t sourceSize, int32_t destSize);

// The most source indices inside the source that one destination index reads, for
// sourceSize → destSize: AreaResampler::MaxWindowRows for the rows, without a whole plan.
int32_t LongestWindow(int32_t sourceSize, int32_t destSize);

// Source pixels as bytes: Stride bytes per pixel, red, green and blue at the given offsets.
// A PixelBuffer word 0x00RRGGBB in memory is blue, green, red, 0; libjpeg's rows are red,
// green, blue.
struct PixelLayout {
    int stride;
    int red, green, blue;
};
inline constexpr PixelLayout kWordLayout{4, 2, 1, 0};
inline constexpr PixelLayout kRgbLayout{3, 0, 1, 2};

// One resampling W × H → w × h, planned once: both axes' windows, clipped to the source
// (positions beyond its right or top edge add nothing), and, when every weight is a small
// multiple of a power of two, their integer form (see the .cpp). Destination rows are
// independent: Row may run for different rows on several threads at once, each with its
// own Scratch.
class AreaResampler {
public:
    AreaResampler(int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight);

    int32_t SourceWidth() const { return W_; }
    int32_t SourceHeight() const { return H_; }
    int32_t DestWidth() const { return w_; }
    int32_t DestHeight() const { return h_; }
    // The source rows that destination row i reads (row 0 at the bottom), inclusive and
    // inside the source. Both rise with i.
    int32_t LowestSourceRow(int32_t i) const { return rows_.First[static_cast<std::size_t>(i)]; }
    int32_t HighestSourceRow(int32_t i) const { return rowLast_[static_cast<std::size_t>(i)]; }
    // The most source rows that one destination row reads.
    int32_t MaxWindowRows() const { return maxWindowRows_; }
    // True when the exact integer form is used (all sums are then exact, in any order).
    bool IntegerWeights() const { return integer_; }
    // Otherwise: whether every wx × wy is exact in extended precision, so that one product
    // serves all three channels, and whether SW is summed once per distinct column window.
    bool ExactWeightProducts() const { return exactProducts_; }
    bool SharedWeightSums() const { return sharedWeights_; }

    struct Scratch {
        std::vector<double> sums;    // SR, SG, SB, SW per destination column, then shared SWs
        std::vector<int64_t> whole;  // the same in integer form
    };
    Scratch MakeScratch() const;

    // Destination row i from its source rows: rows[k] is source row LowestSourceRow(i) + k.
    // Writes w pixels, as RGB bytes (3 per pixel) or as words 0x00RRGGBB.
    void RowRgb(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch, uint8_t* out) const;
    void RowWords(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch, uint32_t* out) const;

private:
    template <class Store>
    void Row(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch, Store store) const;
    template <class Store>
    void RowExtended(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch, Store store) const;
    template <class Store>
    void RowFused(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch, Store store) const;
    void PlanExtended();
    template <class Store>
    void RowInteger(int32_t i, const uint8_t* const* rows, PixelLayout layout, Scratch& scratch, Store store) const;

    int32_t W_, H_, w_, h_;
    ResampleAxis cols_, rows_;
    std::vector<int32_t> colLast_, rowLast_;  // Last clipped to the source
    int32_t maxWindowRows_ = 1;
    bool integer_ = false;
    std::vector<int64_t> colUnits_, rowUnits_;  // weights × 2^shift, same indexing as Weights
    std::vector<int64_t> colUnitSum_;           // per destination column: sum of its clipped units

    // The extended form, flattened: one entry per clipped window position of every
    // destination column, each column's positions in ascending order (see the .cpp).
    struct Position {
        double wx;
        int32_t x;       // source column
        int32_t column;  // destination column, or the shared weight sum it feeds
    };
    std::vector<Position> positions_;
    // Columns whose windows have the same weights have the same SW in every row; when few
    // distinct windows exist, SW is summed once per distinct window (one window's positions
    // each) and column j reads shared SW weightSumOf_[j].
    bool sharedWeights_ = false;
    std::vector<Position> weightPositions_;
    std::vector<int32_t> weightSumOf_;
    int32_t weightSums_ = 0;
    // Every product wx × wy is exact in extended precision (see the .cpp).
    bool exactProducts_ = false;
    // Every term's product C × wx × wy is, for channel values of 8 bits (the fused form).
    bool exactTerms_ = false;
};

// Area-weighted mean resampling of source into dest, whose size the caller has set (all
// sizes at least 1). Bit-exact to the extended-precision model documented in the .cpp.
// Large images are split into two bands of rows computed on two threads.
void AreaResample(const PixelBuffer& source, PixelBuffer& dest);
