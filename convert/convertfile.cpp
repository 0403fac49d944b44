#include "convert/convertfile.h"

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include "convert/orientedrows.h"
#include "jpeg/convertmessages.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "picture/jpegsource.h"
#include "picture/openpicture.h"
#include "resample/arearesample.h"

namespace {

// The pipeline's encoder: libjpeg's, at the quality and the source's progressive flag. Keeping
// the rows, it also holds the resampled picture for encodes at other qualities.
class JpegPipelineEncoder final : public PipelineEncoder {
public:
    JpegPipelineEncoder(int32_t width, int32_t height, uint8_t quality, const PictureSource& source, bool keepRows)
        : encoder_(width, height, quality, source.Progressive(), source.IccProfile()),
          rowBytes_(static_cast<std::size_t>(width) * 3u) {
        if (keepRows) rows_.reserve(rowBytes_ * static_cast<std::size_t>(height));
    }

    void WriteRow(const uint8_t* rgb) override {
        encoder_.WriteRow(rgb);
        if (rows_.capacity() > 0) rows_.insert(rows_.end(), rgb, rgb + rowBytes_);
    }
    void Finish() override { stream_ = encoder_.Finish(); }
    void Stop() override { encoder_.Stop(); }

    std::vector<uint8_t> TakeStream() { return std::move(stream_); }
    const std::vector<uint8_t>& Rows() const { return rows_; }

private:
    JpegRowEncoder encoder_;
    std::size_t rowBytes_;
    std::vector<uint8_t> rows_;
    std::vector<uint8_t> stream_;
};

// The kept picture encoded again at quality, as the pipeline's encoder would have.
std::vector<uint8_t> EncodeRows(const std::vector<uint8_t>& rows, int32_t width, int32_t height, uint8_t quality,
                                const PictureSource& source) {
    JpegRowEncoder encoder(width, height, quality, source.Progressive(), source.IccProfile());
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3u;
    for (int32_t y = 0; y < height; ++y)
        encoder.WriteRow(rows.data() + static_cast<std::size_t>(y) * rowBytes);
    return encoder.Finish();
}

// Bisection between a quality whose stream fits and one above it whose stream does not, down
// to two neighbours: the lower one fits and the one above it does not. Sizes usually fall with
// the quality, but not strictly everywhere, so the search keeps both ends as found rather than
// assuming the order. quality is the stream's on entry, the chosen one on return.
ConvertResult FitIntoBytes(std::vector<uint8_t>& stream, uint8_t& quality, uint64_t maxBytes,
                           const std::vector<uint8_t>& rows, int32_t width, int32_t height,
                           const PictureSource& source) {
    if (stream.size() <= maxBytes) return {ConvertStatus::Written, {}, {}, std::nullopt, quality, stream.size()};
    std::vector<uint8_t> fits = quality > 1 ? EncodeRows(rows, width, height, 1, source) : stream;
    if (fits.size() > maxBytes) {
        const uint64_t bytes = fits.size();
        stream.clear();
        return {ConvertStatus::OverSizeLimit, {}, {}, std::nullopt, 1, bytes};
    }
    int low = 1, high = quality;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        std::vector<uint8_t> tried = EncodeRows(rows, width, height, static_cast<uint8_t>(middle), source);
        if (tried.size() <= maxBytes) {
            low = middle;
            fits = std::move(tried);
        } else {
            high = middle;
        }
    }
    stream = std::move(fits);
    quality = static_cast<uint8_t>(low);
    return {ConvertStatus::Written, {}, {}, std::nullopt, quality, stream.size()};
}

}  // namespace

ConvertResult ConvertJpegFile(const std::string& sourcePath, const std::string& destPath, int32_t targetWidth,
                              int32_t targetHeight, uint8_t quality) {
    return ConvertJpegFile(sourcePath, destPath, targetWidth, targetHeight, quality, StartThread);
}

ConvertResult ConvertJpegFile(const std::string& sourcePath, const std::string& destPath, int32_t targetWidth,
                              int32_t targetHeight, uint8_t quality, const ThreadStarter& startThread,
                              const ConversionOptions& options) {
    if (targetWidth < 1 || targetHeight < 1)
        throw std::invalid_argument("ConvertJpegFile: target width and height must be at least 1");

    std::vector<uint8_t> stream;
    ConvertResult converted{ConvertStatus::Written, {}};
    if (options.anyFormat) {
        // A source of whichever format its first bytes say.
        std::unique_ptr<PictureSource> source;
        if (ConvertResult r = LoadConversionSource(sourcePath, source, options); r.status != ConvertStatus::Written)
            return r;
        converted = EncodeConversion(*source, targetWidth, targetHeight, quality, stream, startThread, options);
    } else {
        TJPEGImage image;
        if (ConvertResult r = LoadConversionSource(sourcePath, image, options); r.status != ConvertStatus::Written)
            return r;
        converted = EncodeConversion(image, targetWidth, targetHeight, quality, stream, startThread, options);
    }
    if (converted.status != ConvertStatus::Written) return converted;
    return WriteConversion(std::move(stream), destPath, std::move(converted.damage));
}

namespace {

// A failure's report: its text, and its facts for a reader of reports.
ConvertResult Failed(ConvertStatus status, const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return {status, kOutOfMemoryText, FailureFacts{.cause = FailureFacts::Cause::OutOfMemory}};
    const auto* jpeg = dynamic_cast<const JpegFailure*>(&e);
    return {status, e.what(), jpeg != nullptr ? jpeg->Facts() : FailureFacts{}};
}

}  // namespace

ConvertResult LoadConversionSource(const std::string& sourcePath, TJPEGImage& image, const ConversionOptions& options) {
    image.SetColorDepth(TJPEGImage::ColorDepth::Color24);
    image.SetGrayscale(false);
    image.SetReadOrientation(options.autoOrient);
    image.SetReadIccProfile(options.keepIcc);
    try {
        image.LoadJpegFile(sourcePath);
    } catch (const std::exception& e) {  // every failure of the load, memory included
        return Failed(ConvertStatus::SourceUnreadable, e);
    }
    return {ConvertStatus::Written, {}};
}

ConvertResult LoadConversionSource(const std::string& sourcePath, std::unique_ptr<PictureSource>& source,
                                   const ConversionOptions& options) {
    const PictureRequest request{options.autoOrient, options.keepIcc};
    try {
        source = options.anyFormat ? OpenPicture(sourcePath, request) : OpenJpegPicture(sourcePath, request);
    } catch (const std::exception& e) {  // every failure of the load, memory included
        return Failed(ConvertStatus::SourceUnreadable, e);
    }
    return {ConvertStatus::Written, {}};
}

ConvertResult EncodeConversion(TJPEGImage& image, int32_t targetWidth, int32_t targetHeight, uint8_t quality,
                               std::vector<uint8_t>& stream, const ThreadStarter& startThread,
                               const ConversionOptions& options) {
    JpegSource source(image);
    ConvertResult result = EncodeConversion(source, targetWidth, targetHeight, quality, stream, startThread, options);
    image.SetCompressionQuality(result.status == ConvertStatus::Written && result.quality != 0 ? result.quality
                                                                                               : quality);
    return result;
}

ConvertResult EncodeConversion(PictureSource& source, int32_t targetWidth, int32_t targetHeight, uint8_t quality,
                               std::vector<uint8_t>& stream, const ThreadStarter& startThread,
                               const ConversionOptions& options) {
    if (targetWidth < 1 || targetHeight < 1)
        throw std::invalid_argument("EncodeConversion: target width and height must be at least 1");

    // Decoding, resampling and encoding overlap, row by row (convert/rowpipeline.h); the
    // decoded image is never held whole. A decoding failure propagates (the pipeline stops its
    // encoder on the way out) and nothing is written; it takes precedence over a failed encode,
    // as it would when the steps ran one after the other.
    JpegPipelineEncoder encoder(targetWidth, targetHeight, quality, source, options.maxBytes > 0);
    std::exception_ptr encodeFailure;
    std::optional<JpegDamage> damage;
    {
        RowPipeline pipeline(targetWidth, targetHeight, encoder, startThread);
        if (source.Orientation() == 1) {
            damage = source.DecodeRows(pipeline);
        } else {
            OrientedRows upright(source.Orientation(), pipeline);
            damage = source.DecodeRows(upright);
            upright.Flush();
        }
        encodeFailure = pipeline.Finish();
    }
    if (damage && options.strict) {
        stream.clear();
        return {ConvertStatus::SourceUnreadable, damage->WarningText(), {}, damage};
    }
    if (encodeFailure) {
        stream.clear();
        try {
            std::rethrow_exception(encodeFailure);
        } catch (const std::exception& e) {  // every failure of the encode, memory included
            ConvertResult r = Failed(ConvertStatus::DestinationUnwritable, e);
            r.damage = std::move(damage);
            return r;
        }
    }
    stream = encoder.TakeStream();
    if (options.maxBytes == 0) return {ConvertStatus::Written, {}, {}, std::move(damage)};
    ConvertResult fitted{ConvertStatus::Written, {}};
    try {
        fitted = FitIntoBytes(stream, quality, options.maxBytes, encoder.Rows(), targetWidth, targetHeight, source);
    } catch (const std::exception& e) {  // every failure of the encodes, memory included
        stream.clear();
        fitted = Failed(ConvertStatus::DestinationUnwritable, e);
    }
    fitted.damage = std::move(damage);
    return fitted;
}

namespace {

// The one write of WriteConversion's two forms: the object takes the new stream and writes it
// as its own encoding with write.
template <typename WriteFile>
ConvertResult WriteStream(std::vector<uint8_t> stream, std::optional<JpegDamage> damage, const WriteFile& write) {
    TJPEGImage image;
    image.TakeEncoded(std::move(stream));
    try {
        if (!write(image)) return {ConvertStatus::OutputExists, {}, {}, std::move(damage)};
    } catch (const std::exception& e) {  // every failure of the save, memory included
        ConvertResult r = Failed(ConvertStatus::DestinationUnwritable, e);
        r.damage = std::move(damage);
        return r;
    }
    return {ConvertStatus::Written, {}, {}, std::move(damage)};
}

}  // namespace

ConvertResult WriteConversion(std::vector<uint8_t> stream, const std::string& destPath,
                              std::optional<JpegDamage> damage, ExistingOutput existing) {
    return WriteStream(std::move(stream), std::move(damage),
                       [&](const TJPEGImage& image) { return image.WriteJpegFile(destPath, existing); });
}

ConvertResult WriteConversion(std::vector<uint8_t> stream, const OutputPlace& place, const std::string& shownPath,
                              std::optional<JpegDamage> damage) {
    return WriteStream(std::move(stream), std::move(damage), [&](const TJPEGImage& image) {
        return image.WriteJpegFile(*place.folder, place.name, shownPath, place.existing);
    });
}

uint64_t ConversionMemoryEstimate(const TJPEGImage& image, int32_t targetWidth, int32_t targetHeight,
                                  const ConversionOptions& options) {
    return ConversionMemoryEstimate(JpegSource(image), targetWidth, targetHeight, options);
}

uint64_t ConversionMemoryEstimate(const PictureSource& source, int32_t targetWidth, int32_t targetHeight,
                                  const ConversionOptions& options) {
    const uint64_t storedW = static_cast<uint64_t>(std::max(source.Width(), 1));
    const uint64_t storedH = static_cast<uint64_t>(std::max(source.Height(), 1));
    const uint64_t w = static_cast<uint64_t>(std::max(targetWidth, 1));
    const uint64_t h = static_cast<uint64_t>(std::max(targetHeight, 1));
    // The decoder with what it holds of the file, and the profile carried.
    uint64_t bytes = source.DecodeMemory();
    // An orientation other than 1 or 2 gathers the whole picture (convert/orientedrows.h), and
    // the pipeline below works on the upright picture.
    bytes += OrientedRows::GatheredBytes(source.Orientation(), storedW, storedH);
    const bool swapped = OrientedRows::SwapsSides(source.Orientation());
    const uint64_t W = swapped ? storedH : storedW;
    const int32_t sourceHeight = static_cast<int32_t>(swapped ? storedW : storedH);
    // RowPipeline's two rings, 3 bytes a pixel. The source ring allocates a buffer only for
    // each distinct row it holds (repeated rows share one), but photos are admitted before
    // they are decoded, so this counts the worst case: every row distinct.
    const int32_t destHeight = std::max(targetHeight, 1);
    const PipelineRingRows rings = RingRowsFor(LongestWindow(sourceHeight, destHeight), sourceHeight, destHeight);
    bytes += static_cast<uint64_t>(rings.source) * W * 3u + static_cast<uint64_t>(rings.dest) * w * 3u;
    // libjpeg's encoder (a progressive output keeps its coefficients, 4:2:0: 3 bytes a pixel)
    // and the stream, which is smaller than the raw image.
    bytes += source.Progressive() ? w * h * 3u : w * 64u * 4u;
    bytes += w * h * 3u;
    // A size limit keeps the resampled picture for its further encodes, each with its own
    // encoder and a stream beside the best one so far.
    if (options.maxBytes > 0) bytes += w * h * 3u + (source.Progressive() ? w * h * 3u : w * 64u * 4u) + w * h * 3u;
    return bytes;
}
