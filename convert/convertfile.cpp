#include "convert/convertfile.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "convert/arearesample.h"
#include "convert/jpegimage.h"
#include "convert/pixelbuffer.h"

ConvertResult ConvertJpegFile(const std::string& sourcePath, const std::string& destPath, int32_t targetWidth,
                              int32_t targetHeight, uint8_t quality)
{
    if (targetWidth < 1 || targetHeight < 1)
        throw std::invalid_argument("ConvertJpegFile: target width and height must be at least 1");

    TJPEGImage image;
    image.SetColorDepth(TJPEGImage::ColorDepth::Color24);
    image.SetGrayscale(false);
    try {
        image.LoadJpegFile(sourcePath);
    } catch (const std::exception& e) { // every failure of the load, memory included
        return {ConvertStatus::SourceUnreadable, e.what()};
    }

    // Decoding failures are not the caller's to report per file: they propagate.
    image.DecodeJpeg();
    const int32_t W = image.Width(), H = image.Height();

    // The resampler wants the bottom row first.
    PixelBuffer source(W, H);
    for (int32_t r = 0; r < H; ++r)
        image.CopyRow32(H - 1 - r, source.Row(r));

    PixelBuffer dest(targetWidth, targetHeight);
    AreaResample(source, dest);
    source = PixelBuffer();

    // Hand the image over top row first; the object keeps the progressive flag of the load.
    std::vector<uint32_t> topDown(dest.pixels.size());
    for (int32_t r = 0; r < targetHeight; ++r) {
        const uint32_t* row = dest.Row(targetHeight - 1 - r);
        std::copy(row, row + targetWidth, topDown.begin() + static_cast<std::ptrdiff_t>(r) * targetWidth);
    }
    dest = PixelBuffer();
    image.Assign(topDown.data(), targetWidth, targetHeight);
    topDown = std::vector<uint32_t>();
    image.SetColorDepth(TJPEGImage::ColorDepth::Color24);
    image.SetGrayscale(false);
    image.SetCompressionQuality(quality);

    try {
        image.EncodeJpegFile(destPath);
    } catch (const std::exception& e) { // every failure of the save, memory included
        return {ConvertStatus::DestinationUnwritable, e.what()};
    }
    return {ConvertStatus::Written, {}};
}
