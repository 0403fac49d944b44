// The conversion pipeline over arbitrary bytes, all in memory: LoadJpegData, DecodeJpeg, a small
// AreaResample, EncodeJpegData, and a parse of the new stream; and, with the options a conversion
// uses, the program's own streamed conversion through files, which must give the very same bytes.
// Failures that TJPEGImage reports (JpegFailure) are expected outcomes; anything else (a crash, a
// sanitizer report, another exception, an output that does not parse back to its size) is a fault.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "convert/convertfile.h"
#include "fuzztarget.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "resample/arearesample.h"
#include "resample/pixelbuffer.h"

namespace {

enum class PipelineEnd { LoadFailed, TooLargeToDecode, DecodeFailed, Encoded };

// Headers above this many pixels are only parsed: the fuzzer looks for faults in the code, not
// for the memory that a large picture honestly needs (tests/hardening does that).
constexpr uint64_t kFuzzMaxPixels = 1u << 20;

// The conversion as the program runs it (streamed decode, resampling and encoding on two
// threads), through files. Returns the written bytes, or nothing after a decode failure.
std::optional<std::vector<uint8_t>> ConvertThroughFiles(const uint8_t* data, std::size_t size, int32_t w, int32_t h,
                                                        uint8_t quality) {
    const std::string source = FuzzScratchFolder() + "/in.jpg", dest = FuzzScratchFolder() + "/out.jpg";
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::remove(dest.c_str());
    std::optional<std::vector<uint8_t>> written;
    try {
        const ConvertResult r = ConvertJpegFile(source, dest, w, h, quality);
        if (r.status != ConvertStatus::Written) FuzzFault("the conversion did not write what converts in memory");
        std::ifstream in(dest, std::ios::binary);
        written.emplace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const JpegFailure&) {
        if (std::ifstream(dest).good()) FuzzFault("a failed conversion wrote its destination");
    }
    std::remove(source.c_str());
    std::remove(dest.c_str());
    return written;
}

PipelineEnd RunJpegPipeline(const uint8_t* data, std::size_t size) {
    // The last two bytes choose the options and the target, so that one input keeps its
    // meaning while the fuzzer mutates the rest; a file ending in EOI (FF D9) gives colour
    // output, 8 × 6 pixels and quality 75.
    const uint8_t knob = static_cast<uint8_t>((size > 0 ? data[size - 1] : 0) ^ 0xD9);
    const uint8_t knob2 = static_cast<uint8_t>((size > 1 ? data[size - 2] : 0) ^ 0xFF);

    TJPEGImage image;
    image.SetColorDepth((knob & 0x80) ? TJPEGImage::ColorDepth::Palette8 : TJPEGImage::ColorDepth::Color24);
    image.SetGrayscale((knob & 0x40) != 0);
    try {
        image.LoadJpegData(std::vector<uint8_t>(data, data + size));
    } catch (const JpegFailure&) {
        if (image.Width() != 0 || image.Height() != 0 || image.HasPixels())
            FuzzFault("a failed load left a size or pixels");
        return PipelineEnd::LoadFailed;
    }
    const int32_t headerW = image.Width(), headerH = image.Height();
    if (headerW < 0 || headerH < 0 || headerW > 65500 || headerH > 65500) FuzzFault("header size out of range");
    if (static_cast<uint64_t>(headerW) * static_cast<uint64_t>(headerH) > kFuzzMaxPixels)
        return PipelineEnd::TooLargeToDecode;

    // With the options a conversion uses, the program's own streamed conversion must give
    // the very bytes of the in-memory pipeline, or fail where it fails.
    const int32_t targetW = 1 + (knob + 7) % 23, targetH = 1 + (knob2 + 5) % 19;
    const uint8_t quality = static_cast<uint8_t>(knob2 + 75);
    const bool asConverted = (knob & 0xC0) == 0;
    std::optional<std::vector<uint8_t>> converted;
    if (asConverted) converted = ConvertThroughFiles(data, size, targetW, targetH, quality);

    try {
        image.DecodeJpeg();
    } catch (const JpegFailure&) {
        if (converted) FuzzFault("the conversion wrote what fails to decode in memory");
        // What exists stays: empty, or the full size with the rows decoded so far.
        if (!image.HasPixels()) FuzzFault("a failed decode left no pixels");
        if (image.Width() != 0 && (image.Width() != headerW || image.Height() != headerH))
            FuzzFault("a failed decode left pixels of another size");
        return PipelineEnd::DecodeFailed;
    }
    const int32_t W = image.Width(), H = image.Height();
    if (W != headerW || H != headerH || W < 1 || H < 1) FuzzFault("decoded size differs from the header");

    PixelBuffer source(W, H);
    for (int32_t r = 0; r < H; ++r) {
        image.CopyRow32(H - 1 - r, source.Row(r));
        for (int32_t x = 0; x < W; ++x)
            if (source.Row(r)[x] >> 24) FuzzFault("a decoded pixel has a top byte");
    }
    PixelBuffer dest(targetW, targetH);
    AreaResample(source, dest);

    std::vector<uint32_t> topDown(dest.pixels.size());
    for (int32_t r = 0; r < targetH; ++r)
        for (int32_t x = 0; x < targetW; ++x)
            topDown[static_cast<std::size_t>(r) * targetW + x] = dest.Row(targetH - 1 - r)[x];
    const bool progressive = image.Progressive();
    image.Assign(topDown.data(), targetW, targetH);
    image.SetCompressionQuality(quality);
    const std::vector<uint8_t> stream = image.EncodeJpegData();
    if (asConverted && (!converted || *converted != stream))
        FuzzFault("the conversion's file differs from the in-memory pipeline's stream");

    TJPEGImage back;
    try {
        back.LoadJpegData(stream);
    } catch (const JpegFailure&) {
        FuzzFault("the encoded stream does not parse");
    }
    if (back.Width() != targetW || back.Height() != targetH || back.Progressive() != progressive)
        FuzzFault("the encoded stream has another size or kind");
    return PipelineEnd::Encoded;
}

int Run(const uint8_t* data, std::size_t size) { return static_cast<int>(RunJpegPipeline(data, size)); }

}  // namespace

const FuzzTarget kFuzzTarget{"jpeg", Run, {"loadfailed", "toolarge", "decodefailed", "encoded"}};
