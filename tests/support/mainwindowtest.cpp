/*
 * Shows a new window; an activation timeout fails the test but still returns it.
 */
#include "tests/support/mainwindowtest.h"

#include <QTest>

std::unique_ptr<TForm1> MainWindowTest::OpenWindow() {
    auto form = std::make_unique<TForm1>(options_);
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
}
