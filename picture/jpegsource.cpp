#include "picture/jpegsource.h"

#include <algorithm>

uint64_t JpegSource::DecodeMemory() const {
    const uint64_t w = static_cast<uint64_t>(std::max(image_.Width(), 1));
    const uint64_t h = static_cast<uint64_t>(std::max(image_.Height(), 1));
    // The source is read as a stream through a bounded buffer (or decoded from bytes in memory),
    // so a file's size counts only as far as it is held. libjpeg's decoder: a multi-scan source
    // keeps every coefficient (2 bytes each; up to three full-resolution components), a
    // single-scan one a band of MCU rows.
    return image_.SourceMemory() + image_.IccProfile().size() + (image_.Progressive() ? w * h * 6u : w * 64u * 4u);
}

std::unique_ptr<PictureSource> OpenJpegPicture(const std::string& path, const PictureRequest& request) {
    auto image = std::make_unique<TJPEGImage>();
    image->SetColorDepth(TJPEGImage::ColorDepth::Color24);
    image->SetGrayscale(false);
    image->SetReadOrientation(request.readOrientation);
    image->SetReadIccProfile(request.readIccProfile);
    image->LoadJpegFile(path);
    return std::make_unique<JpegSource>(std::move(image));
}
