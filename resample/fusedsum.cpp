#include "resample/fusedsum.h"

#include "resample/softextended.h"

int FusedSum::Add(const double channels[4], double wx, double wy, double sums[4], bool exactProducts, double margin) {
    const Lanes c = Load(channels);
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
