// The preview view: decoded pixels, drawing by the fitting rule at the top-left corner on the
// pane behind it, what loading keeps when it fails, and the decode on the worker thread: what
// is drawn meanwhile, newer loads overtaking older decodes, failures, and closing mid-decode.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <memory>

#include "jpeg/jpegfailure.h"
#include "sources/jpegpicture.h"
#include "sources/previewimage.h"
#include "tests/support/folderfiles.h"
#include "tests/support/gateddecoder.h"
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
        MakeView();
        // Shown, so that the view paints, which is when it decodes.
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }

    // Replaces the view by one that decodes with `decoder` (the real one when empty).
    void MakeView(TPreviewImage::Decoder decoder = {}) {
        delete view;
        view = new TPreviewImage(pane.get(), std::move(decoder));
        view->setGeometry(1, 1, 267, 227);
        view->show();
    }

    // The pane as drawn, view included.
    QImage Drawn() const { return pane->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The picture once the held file's decode has landed (the event loop runs meanwhile).
    const QImage& Ready() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->PictureReady(); }, 10000)) << "no picture in time";
        return view->Picture();
    }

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
    const QImage& picture = Ready();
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
        const QImage& picture = Ready();
        EXPECT_EQ(view->DrawnRect(), QRect(QPoint(0, 0), c.drawn));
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
    EXPECT_EQ(Ready().size(), QSize(500, 375));
    view->resize(1000, 900);
    // Until the finer picture lands, the coarser one is drawn at the new size.
    EXPECT_EQ(view->DrawnRect(), QRect(0, 0, 1000, 750));
    const QImage& picture = Ready();
    EXPECT_EQ(view->PictureScaleDenominator(), 2);
    int w = 0, h = 0;
    const std::vector<uint32_t> expected = DjpegPixels(path, &w, &h, 2);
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
    const QImage before = Ready();
    ASSERT_EQ(before.size(), QSize(40, 30));
    const std::string missing = dir.filePath("missing.jpg").toStdString();
    const std::string bitmap = MakeFile(dir.path(), "b.jpg", "BM not a jpeg");
    for (const std::string& path : {missing, bitmap}) {
        EXPECT_THROW(view->LoadFile(path), JpegFailure) << path;
        EXPECT_TRUE(view->PictureReady());
        EXPECT_EQ(view->Picture(), before);
    }
}

TEST_F(PreviewTest, AFileThatLoadsButCannotBeDecodedShowsThePaneAndNeverFails) {
    QSignalSpy failures(view, &TPreviewImage::DecodeFailed);
    view->LoadFile(MakeJpeg(dir.path(), "a.jpg", 40, 30));
    ASSERT_FALSE(Ready().isNull());
    // A 0-byte file loads (0 × 0) and has nothing to decode: it replaces the picture at once and
    // draws nothing, with no failure.
    EXPECT_NO_THROW(view->LoadFile(MakeFile(dir.path(), "empty.jpg", "")));
    EXPECT_TRUE(view->PictureReady());
    EXPECT_TRUE(view->HasPicture());
    EXPECT_TRUE(view->Picture().isNull());
    EXPECT_TRUE(view->DrawnRect().isEmpty());
    for (int i = 0; i < 2; ++i) {
        const QImage drawn = Drawn();
        EXPECT_EQ(drawn.pixelColor(1, 1), kPane);
        EXPECT_EQ(drawn.pixelColor(134, 114), kPane);
    }
    QTest::qWait(20);
    EXPECT_EQ(failures.count(), 0);
}

// Until the held file's decode lands, the view draws what it drew before, without waiting:
// nothing at first, then the previous picture; the new one is drawn once it is there.
TEST_F(PreviewTest, WhileADecodeIsUnderWayThePreviousPictureIsDrawn) {
    GatedDecoder gate(DecodeFileForPreview);
    MakeView(gate.Decoder());
    const std::string a = MakeJpeg(dir.path(), "a.jpg", 40, 30);
    const std::string b = MakeJpeg(dir.path(), "b.jpg", 30, 40);
    view->LoadFile(a);
    EXPECT_TRUE(view->HasPicture());
    EXPECT_EQ(Drawn().pixelColor(100, 100), kPane) << "nothing drawn yet; the paint did not wait";
    ASSERT_TRUE(gate.WaitUntilWaiting(a));
    EXPECT_FALSE(view->PictureReady());
    EXPECT_EQ(Drawn().pixelColor(100, 100), kPane);
    gate.Open();
    EXPECT_EQ(Ready().size(), QSize(40, 30));
    EXPECT_EQ(view->DrawnRect(), QRect(0, 0, 267, 200));

    gate.Close();
    view->LoadFile(b);
    Drawn();  // a paint asks for b's decode
    ASSERT_TRUE(gate.WaitUntilWaiting(b));
    EXPECT_EQ(view->Picture().size(), QSize(40, 30)) << "a stays drawn meanwhile";
    EXPECT_EQ(view->DrawnRect(), QRect(0, 0, 267, 200));
    EXPECT_NE(Drawn().pixelColor(100, 100), kPane);
    gate.Open();
    EXPECT_EQ(Ready().size(), QSize(30, 40));
    EXPECT_EQ(view->DrawnRect(), QRect(0, 0, 170, 227));
}

// A newer load overtakes an older decode, whether the older one is still running (it is told
// to stop) or has already finished (its picture is dropped): the older picture is never drawn.
TEST_F(PreviewTest, ANewerLoadOvertakesAnOlderDecode) {
    const std::string a = MakeJpeg(dir.path(), "a.jpg", 40, 30);
    const std::string b = MakeJpeg(dir.path(), "b.jpg", 30, 40);
    for (const bool olderFinished : {false, true}) {
        SCOPED_TRACE(olderFinished ? "the older decode finished" : "the older decode still running");
        GatedDecoder gate(DecodeFileForPreview);
        MakeView(gate.Decoder());
        std::vector<QSize> drawn;
        QObject::connect(view, &TPreviewImage::PictureChanged, [&] { drawn.push_back(view->Picture().size()); });
        view->LoadFile(a);
        Drawn();
        ASSERT_TRUE(gate.WaitUntilWaiting(a));
        if (olderFinished) {
            gate.Open();
            // Finished on the worker, its picture on its way to the window's thread.
            ASSERT_TRUE(gate.WaitUntilFinished(a));
        }
        view->LoadFile(b);
        if (!olderFinished) {
            EXPECT_TRUE(gate.WaitUntilStopped(a));
        }
        gate.Open();
        EXPECT_EQ(Ready().size(), QSize(30, 40));
        QTest::qWait(20);
        EXPECT_EQ(drawn, (std::vector<QSize>{QSize(30, 40)}));
        EXPECT_EQ(gate.Started(), (std::vector<std::string>{a, b}));
    }
}

// Closing the view while a decode is under way stops the decode and waits for it; nothing of
// it arrives afterwards.
TEST_F(PreviewTest, ClosingDuringADecodeIsSafe) {
    GatedDecoder gate(DecodeFileForPreview);
    MakeView(gate.Decoder());
    const std::string a = MakeJpeg(dir.path(), "a.jpg", 40, 30);
    view->LoadFile(a);
    Drawn();
    ASSERT_TRUE(gate.WaitUntilWaiting(a));
    pane.reset();
    view = nullptr;
    EXPECT_TRUE(gate.WaitUntilStopped(a, 0)) << "stopped before the view was gone";
    QTest::qWait(20);
}

// A decode that fails draws the bare pane and is reported once, on the window's thread, with
// the failure's own text; later paints and a larger view do not try again.
TEST_F(PreviewTest, ADecodeFailureIsReportedOnceOnTheWindowsThread) {
    QSignalSpy failures(view, &TPreviewImage::DecodeFailed);
    bool onWindowThread = false;
    QObject::connect(view, &TPreviewImage::DecodeFailed,
                     [&] { onWindowThread = QThread::currentThread() == view->thread(); });
    view->LoadFile(MakeJpeg(dir.path(), "a.jpg", 40, 30));
    ASSERT_FALSE(Ready().isNull());
    const std::string arith = FileIn(dir.path(), "arith.jpg");
    Cjpeg(arith, TestPicture(24, 16, 14), "-arithmetic");
    view->LoadFile(arith);
    ASSERT_TRUE(failures.wait(10000));
    EXPECT_TRUE(view->PictureReady());
    EXPECT_TRUE(view->Picture().isNull());
    EXPECT_EQ(Drawn().pixelColor(100, 100), kPane);
    view->resize(1000, 900);
    Drawn();
    QTest::qWait(50);
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), QString("JPEG エラー #1"));
    EXPECT_TRUE(onWindowThread);
}

TEST_F(PreviewTest, StartsEmpty) {
    EXPECT_FALSE(view->HasPicture());
    EXPECT_EQ(Drawn().pixelColor(100, 100), kPane);
}

}  // namespace
