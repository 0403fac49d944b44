// Grabs the started window as a picture. scripts/screenshot runs this under a virtual X server
// with KAVRINO_SCREENSHOT set to the PNG to write; without it the picture goes nowhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <cstdlib>

#include "app/form1.h"
#include "fakeshell.h"

namespace {

TEST(Screenshot, WindowGrabsAtItsClientSize) {
    FakeShell shell;
    TForm1 form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    const QImage picture = form.grab().toImage();
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(702, 584));
    // The band and the grid are drawn: the picture is not one flat colour.
    EXPECT_NE(picture.pixelColor(620, 30), picture.pixelColor(5, 5));
    if (const char* out = std::getenv("KAVRINO_SCREENSHOT")) ASSERT_TRUE(picture.save(QString::fromLocal8Bit(out)));
}

}  // namespace
