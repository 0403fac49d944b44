#include "sources/jpegpicture.h"

#include <exception>

#include "convert/jpegimage.h"

QImage DecodeForDrawing(TJPEGImage& jpeg) {
    try {
        jpeg.DecodeJpeg();
        const int32_t width = jpeg.Width();
        const int32_t height = jpeg.Height();
        if (width <= 0 || height <= 0) return QImage();
        QImage picture(width, height, QImage::Format_RGB32);
        if (picture.isNull()) return QImage();
        for (int32_t row = 0; row < height; ++row) {
            auto* out = reinterpret_cast<uint32_t*>(picture.scanLine(row));
            jpeg.CopyRow32(row, out);
            // RGB32 words carry 0xFF in their top byte.
            for (int32_t x = 0; x < width; ++x)
                out[x] |= 0xFF000000u;
        }
        return picture;
    } catch (const std::exception&) {
        return QImage();
    }
}
