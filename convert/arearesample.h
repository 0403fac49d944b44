#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/pixelbuffer.h"

// The windows and weights of one axis: for every destination index d, the source indices
// First[d]..Last[d] (inclusive; Last may lie one beyond the source) and their weights
// Weights[WeightStart[d] + (s - First[d])]. They depend only on the two sizes, so they are
// built once per call and then only read (rows may later be shared between threads).
struct ResampleAxis {
    double ratio = 0.0;                // destination units per source unit, dbl(ext(dest ÷ source))
    std::vector<int32_t> First;
    std::vector<int32_t> Last;
    std::vector<std::size_t> WeightStart;
    std::vector<double> Weights;

    double Weight(int32_t d, int32_t s) const { return Weights[WeightStart[d] + static_cast<std::size_t>(s - First[d])]; }
};

// Builds the table for sourceSize → destSize (both at least 1).
ResampleAxis BuildResampleAxis(int32_t sourceSize, int32_t destSize);

// Area-weighted mean resampling of source into dest, whose size the caller has set (all
// sizes at least 1). Bit-exact to the extended-precision model documented in the .cpp.
void AreaResample(const PixelBuffer& source, PixelBuffer& dest);
