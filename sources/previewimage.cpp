#include "sources/previewimage.h"

#include <QPainter>

#include "jpeg/jpegimage.h"
#include "sources/jpegpicture.h"
#include "sources/previewfit.h"

TPreviewImage::TPreviewImage(QWidget* parent) : QLabel(parent) {}

TPreviewImage::~TPreviewImage() = default;

void TPreviewImage::LoadFile(const std::string& path) {
    // A fresh object with its values at creation; when the load throws it is released here
    // and the picture shown so far stays.
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->LoadJpegFile(path);
    SetPicture(QImage());
    fullSize_ = QSize(jpeg->Width(), jpeg->Height());
    jpeg_ = std::move(jpeg);
}

void TPreviewImage::SetPicture(const QImage& picture) {
    jpeg_.reset();
    picture_ = picture;
    fullSize_ = picture.size();
    denominator_ = 1;
    held_ = true;
    scaled_ = QImage();
    update();
}

QSize TPreviewImage::FittedSize() const {
    const QRect area = contentsRect();
    return FitPreview(fullSize_.width(), fullSize_.height(), area.width(), area.height());
}

void TPreviewImage::DecodeAsNeeded() {
    if (!jpeg_) return;
    const int needed = PreviewScaleDenominator(fullSize_.width(), fullSize_.height(), FittedSize());
    if (!picture_.isNull() && needed >= denominator_) return;  // already as fine as needed
    // The previous picture goes first, so that the two are never held at once.
    picture_ = QImage();
    scaled_ = QImage();
    jpeg_->SetScaleDenominator(needed);
    denominator_ = needed;
    // DecodeForDrawing never throws: a failure leaves a null picture, and the object is
    // released, so nothing is tried twice.
    picture_ = DecodeForDrawing(*jpeg_);
    if (picture_.isNull()) jpeg_.reset();
}

const QImage& TPreviewImage::Picture() {
    DecodeAsNeeded();
    return picture_;
}

QRect TPreviewImage::DrawnRect() {
    if (Picture().isNull()) return QRect();
    return QRect(contentsRect().topLeft(), FittedSize());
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
