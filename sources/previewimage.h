#pragma once
// The preview pane's picture view: holds at most one loaded JPEG file and draws it by the
// fitting rule (sources/previewfit.h) at the top-left corner of its client area; the rest of
// the area shows the pane behind it. A label, so that screen readers see it.

#include <QImage>
#include <QLabel>
#include <QSize>
#include <string>

class TPreviewImage : public QLabel {
    Q_OBJECT
public:
    explicit TPreviewImage(QWidget* parent = nullptr);

    // Reads the file into a fresh JPEG object. A failure to load throws (JpegFailure or
    // std::bad_alloc) and leaves the picture shown so far. On success the file replaces it
    // and is decoded once, right away; a file that loads but cannot be decoded (a 0-byte
    // file, damaged tables) is held without pixels and draws as the bare pane.
    void LoadFile(const std::string& path);

    // Replaces what is held by an already decoded picture (a null image draws nothing).
    void SetPicture(const QImage& picture);

    // True once any file was loaded, also one whose pixels could not be decoded.
    bool HasPicture() const { return held_; }
    // The decoded picture at full size; null when nothing is held or decoding failed.
    const QImage& Picture() const { return picture_; }
    // Where the picture is drawn, in widget coordinates (empty when nothing is drawn).
    QRect DrawnRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    bool held_ = false;
    // The picture scaled to the last drawn size, so a repaint does not rescale.
    QImage scaled_;
};
