#include "sources/jpegpicture.h"

#include <exception>
#include <new>
#include <vector>

#include "jpeg/jpegimage.h"

namespace {

// Rows go straight into the picture: RGB888 keeps the red, green, blue bytes of a decoded row.
class PictureSink final : public JpegRowSink {
public:
    void Begin(int32_t width, int32_t height) override {
        picture = QImage(width, height, QImage::Format_RGB888);
        if (picture.isNull()) throw std::bad_alloc();
    }
    uint8_t* RowBuffer(int32_t row) override { return picture.scanLine(row); }
    void RowDone(int32_t) override {}

    QImage picture;
};

}  // namespace

QImage DecodeForDrawing(const TJPEGImage& jpeg) {
    try {
        if (jpeg.Width() <= 0 || jpeg.Height() <= 0) return QImage();
        PictureSink sink;
        jpeg.DecodeJpegRows(sink);
        return sink.picture;
    } catch (const std::exception&) {
        return QImage();
    }
}
