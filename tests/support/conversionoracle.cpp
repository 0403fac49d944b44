/*
 * Computes the expected result of a conversion independently of the conversion code, as the bytes
 * of a JPEG. Pixels come either from djpeg, turned upright, or from a PAM or PNM file composited
 * over white. Both paths then meet in one helper that resamples them with AreaResample and has
 * cjpeg encode them. Pictures are held top row first except inside PixelBuffer, so rows are
 * reversed on the way in and again on the way out.
 */
#include "tests/support/conversionoracle.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "resample/arearesample.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/testfiles.h"

namespace {

// Words 0x00RRGGBB, rows top first, resampled to width x height and encoded by cjpeg.
std::vector<uint8_t> ResampledAndEncoded(const TempDir& dir, const std::vector<uint32_t>& words, int32_t sourceWidth,
                                         int32_t sourceHeight, int32_t width, int32_t height, int quality,
                                         const std::string& extra) {
    // PixelBuffer keeps its rows bottom first.
    PixelBuffer src(sourceWidth, sourceHeight);
    // With three rows, buffer row 0 takes picture row 2, row 1 takes row 1 and row 2 takes row 0.
    for (int32_t r = 0; r < sourceHeight; ++r)
        std::copy_n(words.begin() + static_cast<std::ptrdiff_t>(sourceHeight - 1 - r) * sourceWidth, sourceWidth,
                    src.Row(r));
    PixelBuffer dst(width, height);
    AreaResample(src, dst);
    std::vector<uint32_t> topDown;
    for (int32_t r = height - 1; r >= 0; --r)
        topDown.insert(topDown.end(), dst.Row(r), dst.Row(r) + width);
    // The options are joined as plain text, so extra must begin with its own space when it is not
    // empty.
    return ReadBytes(Cjpeg(dir, "expected.jpg", FromWords(topDown, width, height),
                           "-dct float -quality " + std::to_string(quality) + " -baseline" + extra));
}

}  // namespace

std::vector<uint8_t> ExpectedConversion(const TempDir& dir, const std::string& source, const std::string& djpegOptions,
                                        int32_t width, int32_t height, int quality, const std::string& extra,
                                        int orientation) {
    const Image8 decoded = Djpeg(dir, source, "-dct float " + djpegOptions);
    int sourceWidth = decoded.width, sourceHeight = decoded.height;
    // Upright gets the size by pointer because a quarter turn swaps the sides; the resampler must
    // see the size after turning, and width and height are likewise those of the upright picture.
    const std::vector<uint32_t> words = Upright(Words(decoded), &sourceWidth, &sourceHeight, orientation);
    return ResampledAndEncoded(dir, words, sourceWidth, sourceHeight, width, height, quality, extra);
}

Image8 ReadPamOverWhite(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::size_t pos = 0;
    // Returns the next run of non-blank bytes, or an empty string at the end of the data. It
    // leaves pos on the blank after the token, which the step to the raster relies on.
    auto token = [&]() {
        while (pos < bytes.size() && std::isspace(bytes[pos]))
            ++pos;
        std::string t;
        while (pos < bytes.size() && !std::isspace(bytes[pos]))
            t += static_cast<char>(bytes[pos++]);
        return t;
    };
    const std::string magic = token();
    int width = 0, height = 0, depth = 0;
    long maxval = 0;
    if (magic == "P5" || magic == "P6") {
        depth = magic == "P5" ? 1 : 3;
        width = std::stoi(token());
        height = std::stoi(token());
        maxval = std::stol(token());
    } else if (magic == "P7") {
        // The fields may come in any order, and unknown words are passed over. The empty token
        // marks the end of the data, without which a file lacking ENDHDR would loop forever.
        for (std::string t = token(); t != "ENDHDR"; t = token()) {
            if (t.empty()) throw std::runtime_error("no ENDHDR in " + path);
            if (t == "WIDTH")
                width = std::stoi(token());
            else if (t == "HEIGHT")
                height = std::stoi(token());
            else if (t == "DEPTH")
                depth = std::stoi(token());
            else if (t == "MAXVAL")
                maxval = std::stol(token());
            else if (t == "TUPLTYPE")
                (void)token();
        }
    } else {
        throw std::runtime_error("not a PAM or binary PNM: " + path);
    }
    // Also catches a P7 header without DEPTH or MAXVAL, since both start at 0.
    if (depth < 1 || depth > 4 || (maxval != 255 && maxval != 65535))
        throw std::runtime_error("unexpected depth or maxval in " + path);
    ++pos;  // the single blank after the header
    const int sampleBytes = maxval == 255 ? 1 : 2;
    const std::size_t n = static_cast<std::size_t>(width) * height * depth * sampleBytes;
    if (bytes.size() < pos + n) throw std::runtime_error("short PAM " + path);
    // Takes an index in samples, not bytes. Two-byte samples are big-endian and rounded to 8 bits:
    // 32768 gives (8355840 + 32767) / 65535 = 128. The largest product still fits in 32 bits.
    const auto sample = [&](std::size_t i) -> uint32_t {
        if (sampleBytes == 1) return bytes[pos + i];
        const uint32_t v = (uint32_t{bytes[pos + 2 * i]} << 8) | bytes[pos + 2 * i + 1];
        return (v * 255u + 32767u) / 65535u;
    };
    Image8 image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.samples.resize(static_cast<std::size_t>(width) * height * 3);
    // Alpha is the last sample of a pixel. At depth 2, pixel 5 has its grey at sample 10 and its
    // alpha at 11.
    const bool alpha = depth == 2 || depth == 4;
    for (std::size_t p = 0; p < static_cast<std::size_t>(width) * height; ++p) {
        const std::size_t at = p * depth;
        uint32_t c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = sample(at + (depth >= 3 ? k : 0));
        const uint32_t a = alpha ? sample(at + depth - 1) : 255u;
        // The colour is not premultiplied. With c = 100 and a = 128 this is (12800 + 32385 + 127)
        // / 255 = 177; a = 255 leaves c unchanged and a = 0 gives white.
        for (int k = 0; k < 3; ++k)
            image.samples[p * 3 + k] = static_cast<uint8_t>((c[k] * a + 255u * (255u - a) + 127u) / 255u);
    }
    return image;
}

// No orientation is applied here: the pixels must already be upright.
std::vector<uint8_t> ExpectedConversionOfPixels(const TempDir& dir, const std::string& pamPath, int32_t width,
                                                int32_t height, int quality, const std::string& extra) {
    const Image8 pixels = ReadPamOverWhite(pamPath);
    return ResampledAndEncoded(dir, Words(pixels), pixels.width, pixels.height, width, height, quality, extra);
}
