#include "convert/convertfile.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "convert/jpegimage.h"

namespace {

// The pipeline's encoder: libjpeg's, at the image's quality and progressive flag.
class JpegPipelineEncoder final : public PipelineEncoder {
public:
    JpegPipelineEncoder(int32_t width, int32_t height, const TJPEGImage& image)
        : encoder_(width, height, image.CompressionQuality(), image.Progressive()) {}

    void WriteRow(const uint8_t* rgb) override { encoder_.WriteRow(rgb); }
    void Finish() override { stream_ = encoder_.Finish(); }
    void Stop() override { encoder_.Stop(); }

    std::vector<uint8_t> TakeStream() { return std::move(stream_); }

private:
    JpegRowEncoder encoder_;
    std::vector<uint8_t> stream_;
};

}  // namespace

ConvertResult ConvertJpegFile(const std::string& sourcePath, const std::string& destPath, int32_t targetWidth,
                              int32_t targetHeight, uint8_t quality) {
    return ConvertJpegFile(sourcePath, destPath, targetWidth, targetHeight, quality, StartThread);
}

ConvertResult ConvertJpegFile(const std::string& sourcePath, const std::string& destPath, int32_t targetWidth,
                              int32_t targetHeight, uint8_t quality, const ThreadStarter& startThread) {
    if (targetWidth < 1 || targetHeight < 1)
        throw std::invalid_argument("ConvertJpegFile: target width and height must be at least 1");

    TJPEGImage image;
    image.SetColorDepth(TJPEGImage::ColorDepth::Color24);
    image.SetGrayscale(false);
    try {
        image.LoadJpegFile(sourcePath);
    } catch (const std::exception& e) {  // every failure of the load, memory included
        return {ConvertStatus::SourceUnreadable, e.what()};
    }
    image.SetCompressionQuality(quality);

    // Decoding, resampling and encoding overlap, row by row (convert/rowpipeline.h); the
    // decoded image is never held whole. A decoding failure propagates (the pipeline stops its
    // encoder on the way out) and nothing is written; it takes precedence over a failed encode,
    // as it would when the steps ran one after the other.
    JpegPipelineEncoder encoder(targetWidth, targetHeight, image);
    std::exception_ptr encodeFailure;
    {
        RowPipeline pipeline(targetWidth, targetHeight, encoder, startThread);
        image.DecodeJpegRows(pipeline);
        encodeFailure = pipeline.Finish();
    }
    if (encodeFailure) {
        try {
            std::rethrow_exception(encodeFailure);
        } catch (const std::exception& e) {  // every failure of the encode, memory included
            return {ConvertStatus::DestinationUnwritable, e.what()};
        }
    }

    // The object takes the new stream (it keeps the progressive flag of the load).
    image.TakeEncoded(encoder.TakeStream());
    image.SetColorDepth(TJPEGImage::ColorDepth::Color24);
    image.SetGrayscale(false);
    try {
        image.WriteJpegFile(destPath);
    } catch (const std::exception& e) {  // every failure of the save, memory included
        return {ConvertStatus::DestinationUnwritable, e.what()};
    }
    return {ConvertStatus::Written, {}};
}
