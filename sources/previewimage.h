#pragma once
// The preview pane's picture view: holds at most one loaded JPEG file and draws it by the
// fitting rule (sources/previewfit.h) at the top-left corner of its client area; the rest of
// the area shows the pane behind it. A label, so that screen readers see it.

#include <QImage>
#include <QLabel>
#include <QRect>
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
    // Its pixels are decoded once, when first needed for drawing: a drop of many files
    // decodes only the one that stays shown. A file that loads but cannot be decoded (a
    // 0-byte file, damaged tables) draws as the bare pane, and is never decoded again.
    void LoadFile(const std::string& path);

    // Replaces what is held by an already decoded picture (a null image draws nothing).
    void SetPicture(const QImage& picture);

    // True once any file was loaded, also one whose pixels could not be decoded.
    bool HasPicture() const { return held_; }
    // The decoded picture at full size (decoding it now if that is still to do); null when
    // nothing is held or decoding failed.
    const QImage& Picture();
    // Where the picture is drawn, in widget coordinates (empty when nothing is drawn).
    QRect DrawnRect();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DecodePending();

    // A loaded file whose pixels are not decoded yet.
    std::unique_ptr<TJPEGImage> pending_;
    QImage picture_;
    bool held_ = false;
    // The picture scaled to the last drawn size, so a repaint does not rescale.
    QImage scaled_;
};
