#pragma once

#include <memory>
#include <string>

#include "jpeg/jpegimage.h"
#include "picture/picturesource.h"

// A JPEG file as a picture source: libjpeg's decoding through TJPEGImage, exactly as the window
// converts. The image is loaded by the caller (or by OpenJpegPicture) and decoded from its file.
class JpegSource final : public PictureSource {
public:
    // Over an image the caller keeps, which must outlive the source.
    explicit JpegSource(const TJPEGImage& image) : image_(image) {}
    // Over an image the source owns.
    explicit JpegSource(std::unique_ptr<TJPEGImage> image) : owned_(std::move(image)), image_(*owned_) {}

    int32_t Width() const override { return image_.Width(); }
    int32_t Height() const override { return image_.Height(); }
    int Orientation() const override { return image_.Orientation(); }
    const std::vector<uint8_t>& IccProfile() const override { return image_.IccProfile(); }
    bool Progressive() const override { return image_.Progressive(); }
    uint64_t DecodeMemory() const override;
    std::optional<JpegDamage> DecodeRows(JpegRowSink& sink) override { return image_.DecodeJpegRows(sink); }

private:
    std::unique_ptr<TJPEGImage> owned_;
    const TJPEGImage& image_;
};

// Loads path as a JPEG (TJPEGImage::LoadJpegFile, in colour, reading what request asks), with
// the load's failures.
std::unique_ptr<PictureSource> OpenJpegPicture(const std::string& path, const PictureRequest& request);
