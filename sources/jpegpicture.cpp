/*
 * Decodes a JPEG file into a QImage whose own memory receives the rows. DecodeFileForPreview
 * loads, sets the scale, then decodes through a PictureSink.
 */
#include "sources/jpegpicture.h"

#include <new>

#include "jpeg/jpegimage.h"

namespace {

// Rows go straight into the picture: RGB888 keeps the red, green, blue bytes of a decoded row.
class PictureSink final : public JpegRowSink {
public:
    explicit PictureSink(const std::atomic<bool>& stop) : stop_(stop) {}
    void Begin(int32_t width, int32_t height) override {
        picture = QImage(width, height, QImage::Format_RGB888);
        // QImage signals a failed allocation only by being null; throwing here keeps scanLine from
        // being called on it.
        if (picture.isNull()) throw std::bad_alloc();
    }
    uint64_t HeldBytes(int32_t width, int32_t height) const override {
        // Widened before multiplying: 40000 × 30000 × 3 = 3,600,000,000 would overflow a 32-bit
        // int.
        return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3u;
    }
    uint8_t* RowBuffer(int32_t row) override { return picture.scanLine(row); }
    void RowDone(int32_t) override {}
    const std::atomic<bool>* StopFlag() const override { return &stop_; }

    QImage picture;

private:
    const std::atomic<bool>& stop_;
};

}  // namespace

QImage DecodeFileForPreview(const std::string& path, int denominator, const std::atomic<bool>& stop) {
    TJPEGImage jpeg;
    jpeg.LoadJpegFile(path);
    if (jpeg.Width() <= 0 || jpeg.Height() <= 0) return QImage();
    jpeg.SetScaleDenominator(denominator);
    PictureSink sink(stop);
    jpeg.DecodeJpegRows(sink);
    return sink.picture;
}
