// The window's preview decoding on its worker thread, held at a gate by the test: newer drops
// and clicks overtake older decodes, closing the window mid-decode is safe, and a drop takes no
// input until it is handled completely while the window keeps painting.
#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QTest>
#include <memory>

#include "app/form1.h"
#include "formfixture.h"
#include "sources/jpegpicture.h"
#include "tests/support/gateddecoder.h"

namespace {

class FormPreviewTest : public FormFixture {
protected:
    void SetUp() override {
        options_.previewDecoder = gate.Decoder();
        FormFixture::SetUp();
    }
    void TearDown() override {
        gate.Open();
        FormFixture::TearDown();
    }

    // Runs the event loop (the window paints, which starts the decode) until a decode of `path`
    // waits at the gate.
    bool Waiting(const std::string& path) {
        return QTest::qWaitFor([&] { return gate.IsWaiting(path); }, 5000);
    }

    GatedDecoder gate{DecodeFileForPreview};
};

TEST_F(FormPreviewTest, ANewerDropOrClickOvertakesAnOlderDecode) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    const std::string b = MakeJpeg(Dir(), "b.jpg", 30, 40);
    std::vector<QSize> drawn;
    QObject::connect(form->Image1, &TPreviewImage::PictureChanged,
                     [&] { drawn.push_back(form->Image1->Picture().size()); });

    DropFiles(form.get(), {a});
    ASSERT_TRUE(Waiting(a));
    EXPECT_EQ(grid->Cell(1, 1), "40") << "the drop is handled while the decode waits";
    DropFiles(form.get(), {b});
    EXPECT_TRUE(gate.WaitUntilStopped(a));
    ASSERT_TRUE(Waiting(b));
    gate.Open();
    EXPECT_EQ(PreviewSize(), QSize(30, 40));

    // A click on row 1 starts a's decode; the down arrow to row 2 overtakes it.
    gate.Close();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(2, 1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Started().size() == 3; }, 5000));
    ASSERT_TRUE(Waiting(a));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Started().size() == 4; }, 5000));
    gate.Open();
    EXPECT_EQ(PreviewSize(), QSize(30, 40));
    QTest::qWait(20);
    EXPECT_EQ(drawn, (std::vector<QSize>{QSize(30, 40), QSize(30, 40)}));
    EXPECT_EQ(gate.Started(), (std::vector<std::string>{a, b, a, b}));
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(FormPreviewTest, ClosingTheWindowDuringADecodeIsSafe) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    DropFiles(form.get(), {a});
    ASSERT_TRUE(Waiting(a));
    form->close();
    form.reset();
    EXPECT_TRUE(gate.WaitUntilStopped(a, 0)) << "stopped before the window was gone";
    QTest::qWait(20);
    EXPECT_TRUE(shell.errors.empty());
}

// Keys, clicks and drags that come while a drop is being handled wait for it (a drag is
// refused); the window paints meanwhile.
TEST_F(FormPreviewTest, ADropTakesNoInputUntilItIsHandledButKeepsPainting) {
    gate.Open();
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    const std::string b = MakeJpeg(Dir(), "b.jpg", 30, 40);
    const std::string c = MakeJpeg(Dir(), "c.jpg", 20, 10);
    QWindow* window = form->windowHandle();
    ASSERT_NE(window, nullptr);

    // Mid-drop is when the first file is listed and the second not yet.
    const auto midDrop = [&] { return form->GridRows == 2; };
    bool paintedMidDrop = false;
    bool dragAccepted = true;
    std::vector<QString> inputSeen;  // each input event with the list's state when it came
    struct Spy : QObject {
        std::function<bool(QObject*, QEvent*)> on;
        bool eventFilter(QObject* watched, QEvent* event) override { return on(watched, event); }
    } spy;
    spy.on = [&](QObject* watched, QEvent* event) {
        if (!watched->isWidgetType() || !form->isAncestorOf(static_cast<QWidget*>(watched))) return false;
        switch (event->type()) {
            case QEvent::Paint:
                if (midDrop() && !paintedMidDrop) {
                    paintedMidDrop = true;
                    // Input as the window system queues it, and a drag as Qt delivers it.
                    const QPoint at = grid->viewport()->mapTo(form.get(), grid->CellRect(2, 1).center());
                    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                        window, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                        window, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
                    dragAccepted = Drag(form.get(), *FilesMime({c})).dropAccepted;
                }
                break;
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
                inputSeen.push_back(QString::number(form->GridRows) + " rows, row 3 width \"" + grid->Cell(1, 3) +
                                    "\"");
                break;
            default:
                break;
        }
        return false;
    };
    qApp->installEventFilter(&spy);
    DropFiles(form.get(), {a, b, b});
    QTest::qWait(20);
    qApp->removeEventFilter(&spy);

    EXPECT_TRUE(paintedMidDrop);
    EXPECT_FALSE(dragAccepted);
    EXPECT_EQ(form->GridRows, 4) << "the drag mid-drop listed nothing";
    ASSERT_FALSE(inputSeen.empty());
    for (const QString& seen : inputSeen)
        EXPECT_EQ(seen, "4 rows, row 3 width \"30\"") << "input taken before the drop was handled";
}

}  // namespace
