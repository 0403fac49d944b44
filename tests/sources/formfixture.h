#pragma once
// The real window on its own settings file, shown and active, with a recording shell: the
// source-list tests drop files on it and click its grid.

#include <QCoreApplication>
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

    std::unique_ptr<TForm1> form;
    TStringGrid* grid = nullptr;
};
