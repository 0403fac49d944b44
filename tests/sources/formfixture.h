#pragma once
// The real window on its own settings file, shown and active, with a recording shell: the
// source-list tests drop files on it and click its grid.

#include <QCoreApplication>
#include <QSize>
#include <QTest>
#include <memory>

#include "app/form1.h"
#include "tests/support/dragdrop.h"
#include "tests/support/folderfiles.h"
#include "tests/support/mainwindowtest.h"

class FormFixture : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        form = OpenWindow();
        QCoreApplication::processEvents();
        grid = form->StringGrid1;
    }
    void TearDown() override {
        form.reset();
        MainWindowTest::TearDown();
    }

    // The size of the preview's picture once the shown file's decode has landed (the event loop
    // runs meanwhile; the decode is on a worker thread).
    QSize PreviewSize() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->Image1->PictureReady(); }, 10000)) << "no picture in time";
        return form->Image1->Picture().size();
    }

    std::unique_ptr<TForm1> form;
    TStringGrid* grid = nullptr;
};
