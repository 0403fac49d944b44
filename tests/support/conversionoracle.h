#pragma once
// The bytes a whole conversion must write, built from pieces tested on their own: djpeg's
// pixels, the resampler, cjpeg's encoder. The engine's tests and kavrino-batch's compare with it.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/jpegoracle.h"
#include "tests/support/tempdir.h"

// djpeg -dct float (with djpegOptions) decodes source; the pixels are put upright as EXIF
// `orientation` says (the test's own reading, Upright in jpegoracle.h), resampled to
// width x height by AreaResample, and encoded by cjpeg -dct float -quality Q -baseline and
// `extra` (" -progressive", " -icc FILE"). Works in dir.
std::vector<uint8_t> ExpectedConversion(const TempDir& dir, const std::string& source, const std::string& djpegOptions,
                                        int32_t width, int32_t height, int quality, const std::string& extra,
                                        int orientation = 1);

// The same from pixels that another format's own tool decoded (a PAM or PNM file: grey, grey with
// alpha, RGB or RGB with alpha, 8 or 16 bits a sample), so that no code of the program decodes
// them: 16-bit samples become round(v·255/65535), alpha is composited over white as
// (c·a + 255·(255−a) + 127) / 255, then AreaResample and cjpeg as above.
std::vector<uint8_t> ExpectedConversionOfPixels(const TempDir& dir, const std::string& pamPath, int32_t width,
                                                int32_t height, int quality, const std::string& extra = "");

// A PAM (P7) or binary PNM (P5, P6) file's pixels over white as 8-bit RGB, by the rule above.
Image8 ReadPamOverWhite(const std::string& path);
