#pragma once

#include "resample/pixelbuffer.h"

// The resampler written plainly, step by step as the numeric model reads (the comment at the
// top of resample/arearesample.cpp; the two must change together): the windows and weights
// computed afresh for every destination pixel and position, no tables, one thread. Tests
// compare the engine's fast paths with it.
//
// Ext is the extended type the model is computed in: long double (where it is the x87
// format) or SoftExtended. ReferenceAreaResample uses the build's own, Extended.
template <class Ext>
void ReferenceAreaResampleIn(const PixelBuffer& source, PixelBuffer& dest);

void ReferenceAreaResample(const PixelBuffer& source, PixelBuffer& dest);
