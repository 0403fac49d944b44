#include "resample/fusedsum.h"

#include <cstring>

#include "resample/softextended.h"

// As in the header: the lanes pass by value only between this file's own functions.
#pragma GCC diagnostic ignored "-Wpsabi"

int FusedSum::Add(const double channels[4], double wx, double wy, double sums[4], bool exactProducts, double margin) {
    Lanes c;
    std::memcpy(&c, channels, sizeof c);
    return exactProducts ? Add<false, true>(c, wx, wy, sums, margin) : Add<false, false>(c, wx, wy, sums, margin);
}

double FusedSum::Exact(double channel, double wx, double wy, double sum) {
    // As resample/arearesample.cpp's AccumulateRow writes it: C × wx, then × wy, then + S.
    return ToDouble(SoftExtended(channel) * SoftExtended(wx) * SoftExtended(wy) + SoftExtended(sum));
}

int FusedSum::Redo(const Lanes& channels, double wx, double wy, const Lanes& sums, const Mask& ok, double* out) {
    int redone = 0;
    for (int k = 0; k < 4; ++k) {
        if (ok[k] == 0) {
            out[k] = Exact(channels[k], wx, wy, sums[k]);
            ++redone;
        }
    }
    return redone;
}
