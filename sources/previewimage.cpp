#include "sources/previewimage.h"

#include <QPainter>

TPreviewImage::TPreviewImage(QWidget* parent) : QLabel(parent) {}

void TPreviewImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void TPreviewImage::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), picture_.scaled(contentsRect().size(), Qt::KeepAspectRatio));
}
