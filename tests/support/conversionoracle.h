#pragma once
// The bytes a whole conversion must write, built from pieces tested on their own: djpeg's
// pixels, the resampler, cjpeg's encoder. The engine's tests and kavrino-batch's compare with it.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

// djpeg -dct float (with djpegOptions) decodes source; the pixels are put upright as EXIF
// `orientation` says (the test's own reading, Upright in jpegoracle.h), resampled to
// width x height by AreaResample, and encoded by cjpeg -dct float -quality Q -baseline and
// `extra` (" -progressive", " -icc FILE"). Works in dir.
std::vector<uint8_t> ExpectedConversion(const TempDir& dir, const std::string& source, const std::string& djpegOptions,
                                        int32_t width, int32_t height, int quality, const std::string& extra,
                                        int orientation = 1);
