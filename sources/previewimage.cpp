#include "sources/previewimage.h"

#include <QMetaObject>
#include <QPainter>
#include <exception>

#include "jpeg/jpegimage.h"
#include "sources/decodeworker.h"
#include "sources/jpegpicture.h"
#include "sources/previewfit.h"

namespace {

// The picture as drawn at `size`. Scaling a large decode down takes long (a second for a
// panorama's), so the worker does it for the size the view had when it asked for the decode,
// and the window's thread only when the view has been resized since.
QImage ScaledForDrawing(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty() || picture.size() == size) return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

TPreviewImage::TPreviewImage(QWidget* parent, Decoder decoder)
    : QLabel(parent),
      decoder_(decoder ? std::move(decoder) : Decoder(DecodeFileForPreview)),
      worker_(std::make_unique<DecodeWorker>()) {}

TPreviewImage::~TPreviewImage() {
    // First of all: once the worker has ended, no decode can post to this view any more, and
    // what it posted before is dropped with the view.
    worker_.reset();
}

void TPreviewImage::LoadFile(const std::string& path) {
    // A fresh object with its values at creation; when the load throws, nothing changes here.
    TJPEGImage jpeg;
    jpeg.LoadJpegHeader(path);
    worker_->Cancel();
    ++request_;
    requested_ = 0;
    keptBack_.reset();
    path_ = path;
    fullSize_ = QSize(jpeg.Width(), jpeg.Height());
    fromFile_ = true;
    failed_ = false;
    held_ = true;
    showsHeld_ = false;
    // Nothing to decode: the pane shows bare now rather than after a decode.
    if (fullSize_.isEmpty()) Show(QImage(), QSize(), 1);
    update();
}

void TPreviewImage::SetPicture(const QImage& picture) {
    worker_->Cancel();
    ++request_;
    requested_ = 0;
    keptBack_.reset();
    path_.clear();
    fromFile_ = false;
    failed_ = false;
    held_ = true;
    fullSize_ = picture.size();
    Show(picture, picture.size(), 1);
}

void TPreviewImage::Show(const QImage& picture, QSize fullSize, int denominator, const QImage& scaled) {
    picture_ = picture;
    shownFullSize_ = fullSize;
    denominator_ = denominator;
    showsHeld_ = true;
    scaled_ = scaled;
    update();
    emit PictureChanged();
}

int TPreviewImage::NeededDenominator() const {
    const QRect area = contentsRect();
    const QSize fitted = FitPreview(fullSize_.width(), fullSize_.height(), area.width(), area.height());
    return PreviewScaleDenominator(fullSize_.width(), fullSize_.height(), fitted);
}

bool TPreviewImage::PictureReady() const {
    if (!fromFile_ || failed_ || fullSize_.isEmpty()) return true;
    return showsHeld_ && !picture_.isNull() && NeededDenominator() >= denominator_;
}

QRect TPreviewImage::DrawnRect() const {
    if (picture_.isNull()) return QRect();
    const QRect area = contentsRect();
    return QRect(area.topLeft(),
                 FitPreview(shownFullSize_.width(), shownFullSize_.height(), area.width(), area.height()));
}

void TPreviewImage::RequestDecodeIfNeeded() {
    if (holds_ > 0 || PictureReady()) return;
    const int needed = NeededDenominator();
    if (requested_ != 0 && needed >= requested_) return;  // one as fine is on its way
    requested_ = needed;
    const uint64_t request = ++request_;
    const QRect area = contentsRect();
    const QSize drawn = FitPreview(fullSize_.width(), fullSize_.height(), area.width(), area.height());
    worker_->Post([this, decoder = decoder_, path = path_, needed, request, drawn](const std::atomic<bool>& stop) {
        Outcome outcome{request, needed, QImage(), QImage(), std::nullopt};
        try {
            outcome.picture = decoder(path, needed, stop);
            if (!stop.load()) outcome.scaled = ScaledForDrawing(outcome.picture, drawn);
        } catch (const std::exception& e) {
            outcome.failure = e.what();
        }
        if (stop.load()) return;  // overtaken, or the view is closing: nobody wants it
        // The view outlives this call (its destructor waits for the worker); a call still
        // queued when the view goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)]() mutable { Deliver(std::move(outcome)); },
            Qt::QueuedConnection);
    });
}

void TPreviewImage::Deliver(Outcome outcome) {
    if (outcome.request != request_) return;  // a newer load or decode overtook it
    if (holds_ > 0) {
        keptBack_ = std::move(outcome);
        return;
    }
    requested_ = 0;
    if (outcome.failure) {
        failed_ = true;
        Show(QImage(), QSize(), 1);
        emit DecodeFailed(QString::fromUtf8(outcome.failure->c_str()));
        return;
    }
    Show(outcome.picture, fullSize_, outcome.denominator, outcome.scaled);
}

TPreviewImage::Hold::Hold(TPreviewImage& view) : view_(view) { ++view_.holds_; }

TPreviewImage::Hold::~Hold() { view_.Release(); }

void TPreviewImage::Release() {
    if (--holds_ > 0) return;
    // From the event loop, not from here: the hold may end while its handler unwinds.
    if (keptBack_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (holds_ > 0 || !keptBack_) return;
                Outcome outcome = std::move(*keptBack_);
                keptBack_.reset();
                Deliver(std::move(outcome));
            },
            Qt::QueuedConnection);
    }
    update();
}

void TPreviewImage::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    RequestDecodeIfNeeded();
    const QRect target = DrawnRect();
    if (target.isEmpty()) return;
    if (scaled_.size() != target.size()) scaled_ = ScaledForDrawing(picture_, target.size());
    QPainter painter(this);
    painter.drawImage(target.topLeft(), scaled_);
}
