#include "tests/support/conversionoracle.h"

#include <algorithm>

#include "resample/arearesample.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/testfiles.h"

std::vector<uint8_t> ExpectedConversion(const TempDir& dir, const std::string& source, const std::string& djpegOptions,
                                        int32_t width, int32_t height, int quality, const std::string& extra,
                                        int orientation) {
    const Image8 decoded = Djpeg(dir, source, "-dct float " + djpegOptions);
    int sourceWidth = decoded.width, sourceHeight = decoded.height;
    const std::vector<uint32_t> words = Upright(Words(decoded), &sourceWidth, &sourceHeight, orientation);
    // PixelBuffer keeps its rows bottom first.
    PixelBuffer src(sourceWidth, sourceHeight);
    for (int32_t r = 0; r < sourceHeight; ++r)
        std::copy_n(words.begin() + static_cast<std::ptrdiff_t>(sourceHeight - 1 - r) * sourceWidth, sourceWidth,
                    src.Row(r));
    PixelBuffer dst(width, height);
    AreaResample(src, dst);
    std::vector<uint32_t> topDown;
    for (int32_t r = height - 1; r >= 0; --r)
        topDown.insert(topDown.end(), dst.Row(r), dst.Row(r) + width);
    return ReadBytes(Cjpeg(dir, "expected.jpg", FromWords(topDown, width, height),
                           "-dct float -quality " + std::to_string(quality) + " -baseline" + extra));
}
