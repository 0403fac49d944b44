#include "sources/previewimage.h"

#include <QPainter>

#include "convert/jpegimage.h"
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
    pending_ = std::move(jpeg);
}

void TPreviewImage::SetPicture(const QImage& picture) {
    pending_.reset();
    picture_ = picture;
    held_ = true;
    scaled_ = QImage();
    update();
}

void TPreviewImage::DecodePending() {
    if (!pending_) return;
    // DecodeForDrawing never throws: a failure leaves a null picture, and the object is
    // released either way, so nothing is tried twice.
    picture_ = DecodeForDrawing(*pending_);
    pending_.reset();
}

const QImage& TPreviewImage::Picture() {
    DecodePending();
    return picture_;
}

QRect TPreviewImage::DrawnRect() {
    const QImage& picture = Picture();
    if (picture.isNull()) return QRect();
    const QRect area = contentsRect();
    return QRect(area.topLeft(), FitPreview(picture.width(), picture.height(), area.width(), area.height()));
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
