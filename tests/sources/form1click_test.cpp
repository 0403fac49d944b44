// The grid's click on the real window: mouse and keys show the current row's file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/form1.h"
#include "formfixture.h"

namespace {

class FormClickTest : public FormFixture {
protected:
    void ClickCell(int col, int row) {
        const QRect cell = grid->CellRect(col, row);
        ASSERT_FALSE(cell.isEmpty()) << col << "," << row;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    QSize Shown() { return PreviewSize(); }
};

TEST_F(FormClickTest, MouseAndArrowKeysShowTheCurrentRowsFile) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    const std::string b = MakeJpeg(Dir(), "b.jpg", 30, 40);
    const std::string c = MakeJpeg(Dir(), "c.jpg", 20, 10);
    DropFiles(form.get(), {a, b, c});
    ASSERT_EQ(Shown(), QSize(20, 10));

    ClickCell(2, 2);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(Shown(), QSize(30, 40));
    ClickCell(3, 1);
    EXPECT_EQ(Shown(), QSize(40, 30));

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(Shown(), QSize(30, 40));
    QTest::keyClick(grid, Qt::Key_End);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(Shown(), QSize(20, 10));

    // A key that leaves the current cell where it is raises no click: were c.jpg read again,
    // its deletion would be reported.
    ASSERT_TRUE(QFile::remove(QFile::decodeName(QByteArray::fromStdString(c))));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_TRUE(shell.messages.empty());
}

// Only a plain left press chooses the row that is shown: Shift+click and dragging extend the
// selection and show the row that was current, typing and the other buttons choose nothing.
TEST_F(FormClickTest, OnlyAPlainLeftPressChoosesTheShownRow) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    const std::string b = MakeJpeg(Dir(), "b.jpg", 30, 40);
    const std::string c = MakeJpeg(Dir(), "c.jpg", 20, 10);
    DropFiles(form.get(), {a, b, c});
    ASSERT_EQ(grid->Row(), 1);
    ASSERT_EQ(Shown(), QSize(20, 10));
    const auto centre = [this](int col, int row) { return grid->CellRect(col, row).center(); };

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(3, 3));
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(Shown(), QSize(40, 30)) << "Shift+click shows the current row 1";

    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, centre(3, 2));
    QTest::mouseMove(grid->viewport(), centre(3, 3));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, centre(3, 3));
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(Shown(), QSize(30, 40)) << "a drag from row 2 to row 3 shows row 2";

    // Every path starts with "/": typed, it must not search for the next such row.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Slash);
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(Shown(), QSize(30, 40));

    // A right press on row 1 leaves row 2 current: Down goes on to row 3.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, centre(3, 1));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(Shown(), QSize(20, 10));
    // A middle press on row 1 leaves row 3 current: Up goes back to row 2.
    QTest::mouseClick(grid->viewport(), Qt::MiddleButton, {}, centre(3, 1));
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(Shown(), QSize(30, 40));
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(FormClickTest, ClickingWhileTheListIsEmptyDoesNothing) {
    ClickCell(2, 0);
    EXPECT_FALSE(form->Image1->HasPicture());
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_EQ(form->GridRows, 1);
}

TEST_F(FormClickTest, AFileDeletedAfterListingFailsOnClickAndStopsTheNextRefresh) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    const std::string b = MakeJpeg(Dir(), "b.jpg", 30, 40);
    DropFiles(form.get(), {a, b});
    ASSERT_TRUE(QFile::remove(QFile::decodeName(QByteArray::fromStdString(a))));

    ClickCell(1, 1);
    ASSERT_EQ(shell.errors.size(), 1u);
    EXPECT_TRUE(shell.errors[0].contains(QFile::decodeName(QByteArray::fromStdString(a))));
    EXPECT_EQ(Shown(), QSize(30, 40));
    EXPECT_EQ(form->GridRows, 3);
    EXPECT_EQ(grid->Cell(1, 1), "40");

    const std::string c = MakeJpeg(Dir(), "c.jpg", 20, 10);
    DropFiles(form.get(), {c});
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0],
              QFile::decodeName(QByteArray::fromStdString(a)) + QStringLiteral("の読み込みに失敗しました。"));
    // The refresh ended at row 1: row 2 keeps its old sizes, row 3 has none yet.
    EXPECT_EQ(grid->Cell(1, 2), "30");
    EXPECT_EQ(grid->Cell(1, 3), "");
    EXPECT_EQ(Shown(), QSize(20, 10));
    EXPECT_EQ(shell.errors.size(), 1u);
}

}  // namespace
