#include "convert/picturephotowork.h"

#include <utility>

#include "convert/orientedrows.h"
#include "picture/picturesource.h"

namespace {

class LoadedPicture : public PhotoWork::Loaded {
public:
    LoadedPicture(const PhotoJob& job, PhotoSize target, std::unique_ptr<PictureSource> source)
        : source_(std::move(source)),
          width_(target.width),
          height_(target.height),
          quality_(job.quality),
          options_(job.options),
          need_(ConversionMemoryEstimate(*source_, width_, height_, options_)) {}

    uint64_t MemoryNeed() const override { return need_; }

    ConvertResult Convert(std::vector<uint8_t>& stream, bool secondThread) override {
        ConvertResult result = EncodeConversion(*source_, width_, height_, quality_, stream,
                                                secondThread ? ThreadStarter(StartThread) : ThreadStarter(), options_);
        source_.reset();  // the decoded photo goes before the stream waits for its write
        return result;
    }

private:
    std::unique_ptr<PictureSource> source_;
    int32_t width_;
    int32_t height_;
    uint8_t quality_;
    ConversionOptions options_;
    uint64_t need_;
};

}  // namespace

ConvertResult PicturePhotoWork::Load(const PhotoJob& job, std::unique_ptr<Loaded>& loaded) {
    std::unique_ptr<PictureSource> source;
    ConvertResult result = LoadConversionSource(job.source, source, job.options);
    if (result.status != ConvertStatus::Written) return result;
    PhotoSize target{job.width, job.height};
    if (job.sizeFor) {
        // The header is read: the size follows the picture as it will be resampled, upright when
        // the orientation was read (convert/orientedrows.h).
        const bool swapped = OrientedRows::SwapsSides(source->Orientation());
        target = job.sizeFor(swapped ? PhotoSize{source->Height(), source->Width()}
                                     : PhotoSize{source->Width(), source->Height()});
    }
    loaded = std::make_unique<LoadedPicture>(job, target, std::move(source));
    return result;
}

ConvertResult PicturePhotoWork::Write(std::vector<uint8_t> stream, const PhotoJob& job, const OutputPlace& place) {
    ConvertResult result = WriteConversion(std::move(stream), place, job.dest);
    // A name taken since the run began is reported with the photo that could not have it.
    if (result.facts.cause == FailureFacts::Cause::NameTaken) result.facts.words = job.source;
    return result;
}
