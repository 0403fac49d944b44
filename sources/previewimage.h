#pragma once
// The preview pane's picture view: holds at most one loaded JPEG file and draws it by the
// fitting rule (sources/previewfit.h) at the top-left corner of its client area; the rest of
// the area shows the pane behind it. A label, so that screen readers see it.

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <memory>
#include <string>

class TJPEGImage;

class TPreviewImage : public QLabel {
    Q_OBJECT
public:
    explicit TPreviewImage(QWidget* parent = nullptr);
    ~TPreviewImage() override;

    // Reads the file into a fresh JPEG object. A failure to load throws (JpegFailure or
    // std::bad_alloc) and leaves the picture shown so far. On success the file replaces it.
    // Its pixels are decoded when first needed for drawing (a drop of many files decodes only
    // the one that stays shown), and only as large as they are shown: at the coarsest of
    // libjpeg's scales that is still at least the drawn size (PreviewScaleDenominator). When
    // the view grows past that, the kept file is decoded again, finer. A file that loads but
    // cannot be decoded (a 0-byte file, damaged tables) draws as the bare pane, and is never
    // decoded again.
    void LoadFile(const std::string& path);

    // Replaces what is held by an already decoded picture at full size (a null image draws
    // nothing).
    void SetPicture(const QImage& picture);

    // True once any file was loaded, also one whose pixels could not be decoded.
    bool HasPicture() const { return held_; }
    // The picture as decoded for the view's current size (decoding it now if that is still to
    // do); null when nothing is held or decoding failed.
    const QImage& Picture();
    // The scale at which Picture() was decoded: 1 (full size), 2, 4 or 8.
    int PictureScaleDenominator() const { return denominator_; }
    // Where the picture is drawn, in widget coordinates (empty when nothing is drawn). The
    // fitting rule takes the picture's full size, whatever scale it was decoded at.
    QRect DrawnRect();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize FittedSize() const;
    void DecodeAsNeeded();

    // The loaded file, kept to decode again when the view grows; null for a picture handed over
    // whole, and after a failed decode.
    std::unique_ptr<TJPEGImage> jpeg_;
    QSize fullSize_;
    QImage picture_;
    int denominator_ = 1;
    bool held_ = false;
    // The picture scaled to the last drawn size, so a repaint does not rescale.
    QImage scaled_;
};
