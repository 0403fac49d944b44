// Grabs the started window as a picture. scripts/screenshot runs this under a virtual X server
// with KAVRINO_SCREENSHOT set to the PNG to write; without it the picture goes nowhere.
// KAVRINO_SCREENSHOT_PHOTOS (paths separated by newlines) are dropped on the window first,
// so the picture shows a filled list and a preview.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "tests/support/recordingshell.h"
#include "tests/support/settingsfixture.h"

namespace {

// The window reads a settings file of its own, never one beside the test executable.
using Screenshot = SettingsFileTest;

TEST_F(Screenshot, WindowGrabsAtItsClientSize) {
    RecordingShell shell;
    TForm1 form(options_);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    if (const char* photos = std::getenv("KAVRINO_SCREENSHOT_PHOTOS")) {
        std::vector<std::string> paths;
        std::istringstream lines(photos);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) paths.push_back(line);
        form.Edit3->SetText(QStringLiteral("photo"));
        form.Edit5->SetText(QStringLiteral("/home/user/Pictures/small/"));
        form.WMDropFiles(paths);
        ASSERT_EQ(form.GridRows, static_cast<int32_t>(paths.size()) + 1);
        // The preview decodes on its worker once it is first drawn; the picture shows it drawn.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Image1->PictureReady(); }, 30000)) << "no preview in time";
    }
    const QImage picture = form.grab().toImage();
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(702, 584));
    // The band and the grid are drawn: the picture is not one flat colour.
    EXPECT_NE(picture.pixelColor(620, 30), picture.pixelColor(5, 5));
    if (const char* out = std::getenv("KAVRINO_SCREENSHOT")) {
        ASSERT_TRUE(picture.save(QString::fromLocal8Bit(out)));
    }
}

}  // namespace
