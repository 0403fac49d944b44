#include "convert/jpegphotowork.h"

#include <utility>

#include "convert/orientedrows.h"
#include "jpeg/jpegimage.h"

namespace {

class LoadedJpeg : public PhotoWork::Loaded {
public:
    LoadedJpeg(const PhotoJob& job, PhotoSize target, std::unique_ptr<TJPEGImage> image)
        : image_(std::move(image)),
          width_(target.width),
          height_(target.height),
          quality_(job.quality),
          options_(job.options),
          need_(ConversionMemoryEstimate(*image_, width_, height_, options_)) {}

    uint64_t MemoryNeed() const override { return need_; }

    ConvertResult Convert(std::vector<uint8_t>& stream, bool secondThread) override {
        ConvertResult result = EncodeConversion(*image_, width_, height_, quality_, stream,
                                                secondThread ? ThreadStarter(StartThread) : ThreadStarter(), options_);
        image_.reset();  // the decoded photo goes before the stream waits for its write
        return result;
    }

private:
    std::unique_ptr<TJPEGImage> image_;
    int32_t width_;
    int32_t height_;
    uint8_t quality_;
    ConversionOptions options_;
    uint64_t need_;
};

}  // namespace

ConvertResult JpegPhotoWork::Load(const PhotoJob& job, std::unique_ptr<Loaded>& loaded) {
    auto image = std::make_unique<TJPEGImage>();
    ConvertResult result = LoadConversionSource(job.source, *image, job.options);
    if (result.status != ConvertStatus::Written) return result;
    PhotoSize target{job.width, job.height};
    if (job.sizeFor) {
        // The header is read: the size follows the picture as it will be resampled, upright when
        // the orientation was read (convert/orientedrows.h).
        const bool swapped = OrientedRows::SwapsSides(image->Orientation());
        target = job.sizeFor(swapped ? PhotoSize{image->Height(), image->Width()}
                                     : PhotoSize{image->Width(), image->Height()});
    }
    loaded = std::make_unique<LoadedJpeg>(job, target, std::move(image));
    return result;
}

ConvertResult JpegPhotoWork::Write(std::vector<uint8_t> stream, const PhotoJob& job, const OutputPlace& place) {
    ConvertResult result = WriteConversion(std::move(stream), place, job.dest);
    // A name taken since the run began is reported with the photo that could not have it.
    if (result.facts.cause == FailureFacts::Cause::NameTaken) result.facts.words = job.source;
    return result;
}
