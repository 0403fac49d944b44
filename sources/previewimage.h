#pragma once
// The preview pane's picture view: holds at most one loaded JPEG file and draws it by the
// fitting rule (sources/previewfit.h) at the top-left corner of its client area; the rest of
// the area shows the pane behind it. A label, so that screen readers see it.
//
// The window's thread never waits for a decode: the held file is decoded on a worker thread
// when the view first needs it for drawing, and the picture comes back to the window's thread,
// where it is shown. Until then the view draws what it had (the previous picture, or nothing).
// A newer load, or a finer decode for a larger view, makes an older decode stop, and its result
// is dropped.

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class DecodeWorker;

class TPreviewImage : public QLabel {
    Q_OBJECT
public:
    // Decodes the file at `path` at 1/denominator of its size (1, 2, 4 or 8) on the worker
    // thread; throws a failure whose what() is the text shown; ends early once `stop` turns true.
    // sources/jpegpicture.h gives the real one.
    using Decoder = std::function<QImage(const std::string& path, int denominator, const std::atomic<bool>& stop)>;

    explicit TPreviewImage(QWidget* parent = nullptr, Decoder decoder = {});
    // Stops a decode under way and waits for it to end, so that nothing runs after the view.
    ~TPreviewImage() override;

    // Reads the file's headers into a fresh JPEG object, only up to its first scan. A failure to
    // load throws (JpegFailure or std::bad_alloc) and leaves what is shown and held. On success
    // the file is held in place of what was; its pixels are decoded when first needed for
    // drawing (a drop of many files decodes only the one that stays shown), and only as large as
    // they are shown: at the coarsest of libjpeg's scales that is still at least the drawn size
    // (PreviewScaleDenominator). When the view grows past that, the held file is decoded again,
    // finer. A file of 0 × 0 (a 0-byte file) draws as the bare pane at once. A decode that fails
    // draws as the bare pane, is reported once through DecodeFailed and is never tried again.
    void LoadFile(const std::string& path);

    // Replaces what is held by an already decoded picture at full size (a null image draws
    // nothing).
    void SetPicture(const QImage& picture);

    // True once any file was loaded, also one whose pixels could not be decoded.
    bool HasPicture() const { return held_; }
    // The picture drawn now: until the held file's decode lands, what was drawn before.
    const QImage& Picture() const { return picture_; }
    // The scale at which Picture() was decoded: 1 (full size), 2, 4 or 8.
    int PictureScaleDenominator() const { return denominator_; }
    // Where Picture() is drawn, in widget coordinates (empty when nothing is drawn). The fitting
    // rule takes the picture's full size, whatever scale it was decoded at.
    QRect DrawnRect() const;
    // True when what is drawn is final for the held file at the view's size: its picture
    // decoded finely enough, its decode failed, or there is nothing to decode.
    bool PictureReady() const;

    // While one lives, the view starts no decode and keeps back a finished decode's outcome, so
    // that a drop is handled completely before the preview reports anything; at its end the
    // view carries on.
    class Hold {
    public:
        explicit Hold(TPreviewImage& view);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        TPreviewImage& view_;
    };

signals:
    // A new picture is drawn, or the bare pane after a failed decode.
    void PictureChanged();
    // The held file's decode failed, with the failure's text; once per load.
    void DecodeFailed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Outcome {
        uint64_t request;
        int denominator;
        QImage picture;
        // The picture scaled to the size the view drew at when it asked for the decode.
        QImage scaled;
        std::optional<std::string> failure;
    };

    int NeededDenominator() const;
    void RequestDecodeIfNeeded();
    void Deliver(Outcome outcome);
    // `scaled` is the picture already scaled for drawing, when there is one.
    void Show(const QImage& picture, QSize fullSize, int denominator, const QImage& scaled = QImage());
    void Release();

    Decoder decoder_;
    // The held file: its path and full size; decoded on the worker unless it failed already.
    std::string path_;
    QSize fullSize_;
    bool fromFile_ = false;
    bool failed_ = false;
    bool held_ = false;
    // What is drawn: the picture, the full size it stands for, its scale, and whether it is
    // the held file's.
    QImage picture_;
    QSize shownFullSize_;
    int denominator_ = 1;
    bool showsHeld_ = false;
    // The picture scaled to the last drawn size, so a repaint does not rescale; the worker
    // scales a new decode for the size it was asked at.
    QImage scaled_;
    // Every decode asked for, and every load, takes the next number; only the outcome of the
    // latest is shown. 0 in `requested_` means no decode is under way for the held file.
    uint64_t request_ = 0;
    int requested_ = 0;
    int holds_ = 0;
    std::optional<Outcome> keptBack_;
    std::unique_ptr<DecodeWorker> worker_;
};
