#pragma once

#include "convert/pixelbuffer.h"

// The resampler written plainly, step by step as the numeric model reads: the windows and
// weights computed afresh for every destination pixel and position, no tables, one thread.
// Tests compare the engine's fast paths with it.
void ReferenceAreaResample(const PixelBuffer& source, PixelBuffer& dest);
