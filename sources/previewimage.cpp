#include "sources/previewimage.h"

#include <QPainter>
#include <memory>

#include "convert/jpegimage.h"
#include "sources/jpegpicture.h"
#include "sources/previewfit.h"

TPreviewImage::TPreviewImage(QWidget* parent) : QLabel(parent) {}

void TPreviewImage::LoadFile(const std::string& path) {
    // A fresh object with its values at creation; it is released on every path, and the
    // picture shown so far stays when the load throws.
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->LoadJpegFile(path);
    QImage picture = DecodeForDrawing(*jpeg);
    jpeg.reset();
    SetPicture(picture);
    held_ = true;
}

void TPreviewImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    held_ = true;
    scaled_ = QImage();
    update();
}

QRect TPreviewImage::DrawnRect() const {
    if (picture_.isNull()) return QRect();
    const QRect area = contentsRect();
    return QRect(area.topLeft(),
                 FitPreview(picture_.width(), picture_.height(), area.width(), area.height()));
}

void TPreviewImage::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    const QRect target = DrawnRect();
    if (target.isEmpty()) return;
    if (scaled_.size() != target.size()) {
        scaled_ = picture_.size() == target.size()
                      ? picture_
                      : picture_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QPainter painter(this);
    painter.drawImage(target.topLeft(), scaled_);
}
