#pragma once
// The preview pane's picture view: shows one decoded picture scaled by the fitting rule,
// anchored at the top-left corner.

#include <QImage>
#include <QLabel>

class TPreviewImage : public QLabel {
    Q_OBJECT
public:
    explicit TPreviewImage(QWidget* parent = nullptr);

    // Replaces the picture shown; the view keeps it until the next call.
    void SetPicture(const QImage& picture);
    bool HasPicture() const { return !picture_.isNull(); }
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};
