// The preview view: decoded pixels, drawing by the fitting rule at the top-left corner on the
// pane behind it, and what loading keeps when it fails.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "jpeg/jpegfailure.h"
#include "sources/previewimage.h"
#include "tests/support/folderfiles.h"
#include "tests/support/jpegoracle.h"

namespace {

const QColor kPane(10, 20, 200);

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A pane with its own background and the view inside it, 267 × 227 as designed.
        pane = std::make_unique<QWidget>();
        pane->setAutoFillBackground(true);
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Window, kPane);
        pane->setPalette(palette);
        pane->resize(269, 229);
        view = new TPreviewImage(pane.get());
        view->setGeometry(1, 1, 267, 227);
    }

    // The pane as drawn, view included.
    QImage Drawn() const { return pane->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> pane;
    TPreviewImage* view = nullptr;
};

QImage Solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST_F(PreviewTest, DecodedPixelsAreDjpegsAtFullSize) {
    const std::string path = MakeJpeg(dir.path(), "g.jpg", 37, 23);
    view->LoadFile(path);
    int w = 0, h = 0;
    const std::vector<uint32_t> expected = DjpegPixels(path, &w, &h);
    const QImage& picture = view->Picture();
    ASSERT_EQ(picture.size(), QSize(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(picture.pixel(x, y), expected[static_cast<size_t>(y * w + x)]) << x << "," << y;
}

// A picture larger than the pane is decoded at libjpeg's coarsest scale that still covers the
// drawn size, and its pixels are djpeg's at that scale; the drawn size follows the fitting rule
// on the full size. A picture smaller than the pane is decoded at full size, as before.
TEST_F(PreviewTest, DecodesAtTheCoarsestScaleThatCoversTheDrawnSize) {
    const struct {
        int w, h, denominator;
        QSize drawn;
    } cases[] = {
        {3000, 2400, 8, {267, 213}},  // 375 × 300
        {2000, 1500, 4, {267, 200}},  // 1/8 would be 250 wide
        {600, 1800, 4, {75, 227}},    // 1/8 would be 225 high
        {540, 460, 2, {267, 227}},    // 270 × 230, just enough
        {300, 200, 1, {267, 178}},    // 1/2 would be 150 wide
        {100, 50, 1, {267, 133}},     // enlarged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string path = MakeJpeg(dir.path(), "big.jpg", c.w, c.h);
        view->LoadFile(path);
        EXPECT_EQ(view->DrawnRect(), QRect(QPoint(0, 0), c.drawn));
        const QImage& picture = view->Picture();
        EXPECT_EQ(view->PictureScaleDenominator(), c.denominator);
        int w = 0, h = 0;
        const std::vector<uint32_t> expected = DjpegPixels(path, &w, &h, c.denominator);
        ASSERT_EQ(picture.size(), QSize(w, h));
        if (c.denominator > 1) {
            EXPECT_GE(w, c.drawn.width());
            EXPECT_GE(h, c.drawn.height());
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(picture.pixel(x, y), expected[static_cast<size_t>(y * w + x)]) << x << "," << y;
    }
}

// When the view grows past what the picture was decoded for, the kept file is decoded again,
// finer; when it shrinks, the finer picture stays.
TEST_F(PreviewTest, DecodesAgainFinerWhenTheViewGrows) {
    const std::string path = MakeJpeg(dir.path(), "big.jpg", 2000, 1500);
    view->LoadFile(path);
    EXPECT_EQ(view->Picture().size(), QSize(500, 375));
    view->resize(1000, 900);
    EXPECT_EQ(view->DrawnRect(), QRect(0, 0, 1000, 750));
    EXPECT_EQ(view->PictureScaleDenominator(), 2);
    int w = 0, h = 0;
    const std::vector<uint32_t> expected = DjpegPixels(path, &w, &h, 2);
    const QImage& picture = view->Picture();
    ASSERT_EQ(picture.size(), QSize(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(picture.pixel(x, y), expected[static_cast<size_t>(y * w + x)]) << x << "," << y;
    view->resize(267, 227);
    EXPECT_EQ(view->DrawnRect(), QRect(0, 0, 267, 200));
    EXPECT_EQ(view->PictureScaleDenominator(), 2);
    // What is drawn is the picture scaled to the drawn size, at the corner.
    const QImage drawn = Drawn();
    const QImage scaled =
        picture.scaled(267, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn.pixel(1 + 100, 1 + 100), scaled.pixel(100, 100));
    EXPECT_EQ(drawn.pixelColor(1, 1 + 200), kPane);
}

struct DrawCase {
    QSize picture;
    QSize drawn;
};

TEST_F(PreviewTest, DrawsByTheFittingRuleAtTheTopLeftCorner) {
    const DrawCase cases[] = {
        {{400, 300}, {267, 200}},
        {{300, 400}, {170, 227}},
        {{100, 50}, {267, 133}},  // enlarged
        {{20, 20}, {227, 227}},
    };
    const QColor red(255, 0, 0);
    for (const DrawCase& c : cases) {
        view->SetPicture(Solid(c.picture.width(), c.picture.height(), red));
        EXPECT_EQ(view->DrawnRect(), QRect(QPoint(0, 0), c.drawn));
        const QImage drawn = Drawn();
        const int right = 1 + c.drawn.width(), bottom = 1 + c.drawn.height();  // view sits at (1, 1)
        EXPECT_EQ(drawn.pixelColor(1, 1), red);
        EXPECT_EQ(drawn.pixelColor(right - 1, bottom - 1), red) << c.picture.width();
        // Beyond the drawn picture the pane shows through.
        if (right < 268) {
            EXPECT_EQ(drawn.pixelColor(right, 1), kPane) << c.picture.width();
        }
        if (bottom < 228) {
            EXPECT_EQ(drawn.pixelColor(1, bottom), kPane) << c.picture.width();
        }
        EXPECT_EQ(drawn.pixelColor(0, 0), kPane);
    }
}

TEST_F(PreviewTest, FollowsTheViewsSize) {
    view->SetPicture(Solid(400, 300, Qt::green));
    view->resize(100, 200);
    EXPECT_EQ(view->DrawnRect(), QRect(0, 0, 100, 75));
    // A frame moves the client area; the picture keeps to its corner.
    view->setFrameStyle(QFrame::Box | QFrame::Plain);
    view->setLineWidth(3);
    EXPECT_EQ(view->DrawnRect(), QRect(3, 3, 94, 70));
}

TEST_F(PreviewTest, AFailedLoadThrowsAndKeepsThePicture) {
    view->LoadFile(MakeJpeg(dir.path(), "a.jpg", 40, 30));
    const QImage before = view->Picture();
    const std::string missing = dir.filePath("missing.jpg").toStdString();
    const std::string bitmap = MakeFile(dir.path(), "b.jpg", "BM not a jpeg");
    for (const std::string& path : {missing, bitmap}) {
        EXPECT_THROW(view->LoadFile(path), JpegFailure) << path;
        EXPECT_EQ(view->Picture(), before);
    }
}

TEST_F(PreviewTest, AFileThatLoadsButCannotBeDecodedShowsThePaneAndNeverFails) {
    view->LoadFile(MakeJpeg(dir.path(), "a.jpg", 40, 30));
    // A 0-byte file loads (0 × 0) and fails to decode: it replaces the picture, draws nothing.
    EXPECT_NO_THROW(view->LoadFile(MakeFile(dir.path(), "empty.jpg", "")));
    EXPECT_TRUE(view->HasPicture());
    EXPECT_TRUE(view->Picture().isNull());
    EXPECT_TRUE(view->DrawnRect().isEmpty());
    for (int i = 0; i < 2; ++i) {
        const QImage drawn = Drawn();
        EXPECT_EQ(drawn.pixelColor(1, 1), kPane);
        EXPECT_EQ(drawn.pixelColor(134, 114), kPane);
    }
}

TEST_F(PreviewTest, StartsEmpty) {
    EXPECT_FALSE(view->HasPicture());
    EXPECT_EQ(Drawn().pixelColor(100, 100), kPane);
}

}  // namespace
