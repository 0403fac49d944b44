#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include "platform/stringgrid.h"

namespace {

// A grid of four columns at 500 x 300 with `files` rows below the header, header fixed.
class StringGridTest : public testing::Test {
protected:
    void SetUp() override {
        grid_.resize(500, 300);
        grid_.SetColCount(4);
        grid_.SetRowCount(1);
        for (int col = 0; col < 4; ++col)
            grid_.SetCell(col, 0, QStringLiteral("h%1").arg(col));
        grid_.show();
        grid_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid_));
    }

    void List(int files) {
        grid_.SetRowCount(files + 1);
        for (int row = 1; row <= files; ++row)
            grid_.SetCell(3, row, QStringLiteral("f%1").arg(row));
        grid_.SetFixedRows(1);
    }

    QPoint Centre(int col, int row) const { return grid_.CellRect(col, row).center(); }

    TStringGrid grid_;
};

TEST_F(StringGridTest, HeaderRowBecomesFixedAndCurrentCellMoves) {
    EXPECT_EQ(grid_.FixedRows(), 0);
    EXPECT_EQ(grid_.Row(), 0);
    EXPECT_EQ(grid_.Col(), 1);
    EXPECT_FALSE(grid_.CellRect(1, 0).isEmpty()) << "row 0 is an ordinary row while nothing is fixed";
    List(3);
    EXPECT_EQ(grid_.FixedRows(), 1);
    EXPECT_EQ(grid_.Row(), 1);
    EXPECT_EQ(grid_.Col(), 1);
    EXPECT_TRUE(grid_.CellRect(1, 0).isEmpty()) << "a fixed row has no selectable cell";
    EXPECT_EQ(grid_.Cell(3, 0), "h3");
    EXPECT_EQ(grid_.horizontalHeaderItem(2)->text(), "h3");
    EXPECT_EQ(grid_.Cell(3, 2), "f2");
}

// Shrinking keeps the lost rows' texts; RowCount 1 drops the fixed row.
TEST_F(StringGridTest, ShrinkingKeepsTextsAndDropsFixedRow) {
    List(3);
    grid_.SetCellBytes(3, 2, std::string("\xff\xfe/a.jpg", 8));
    grid_.SetRowCount(1);
    EXPECT_EQ(grid_.FixedRows(), 0);
    EXPECT_EQ(grid_.RowCount(), 1);
    EXPECT_EQ(grid_.Cell(3, 2), "f2");
    grid_.SetRowCount(3);
    EXPECT_EQ(grid_.Cell(3, 2), "f2");
    EXPECT_EQ(grid_.item(2, 2)->text(), "f2") << "a regrown row shows its kept text";
    EXPECT_EQ(grid_.CellBytes(3, 2), std::string("\xff\xfe/a.jpg", 8));
    EXPECT_THROW(TStringGrid().SetFixedRows(1), std::out_of_range);
}

TEST_F(StringGridTest, LayoutAndColours) {
    const int widths[] = {30, 61, 61, 523};
    for (int col = 0; col < 4; ++col)
        grid_.SetColWidth(col, widths[col]);
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(grid_.ColWidth(col), widths[col]);
    List(2);
    EXPECT_EQ(grid_.rowHeight(0), 20);
    EXPECT_EQ(grid_.horizontalHeader()->height(), 20);
    EXPECT_EQ(grid_.palette().color(QPalette::Base), QColor(166, 202, 240));
    EXPECT_EQ(grid_.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid_.item(0, 0)->flags() & Qt::ItemIsEditable, Qt::ItemFlags());
}

// Click comes from a release after a press on a non-fixed cell, or a key that moves the
// current cell; never from fixed cells or empty space.
TEST_F(StringGridTest, ClickRules) {
    List(3);
    QSignalSpy clicks(&grid_, &TStringGrid::Click);
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Centre(3, 2));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(grid_.Row(), 2);
    EXPECT_EQ(grid_.Col(), 3);

    QTest::keyClick(&grid_, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(grid_.Row(), 3);
    QTest::keyClick(&grid_, Qt::Key_Down);  // already on the last row
    EXPECT_EQ(clicks.count(), 2);
    QTest::keyClick(&grid_, Qt::Key_Left);
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(grid_.Col(), 2);

    // Empty space below the last row, the fixed header and the fixed column.
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, QPoint(100, grid_.viewport()->height() - 5));
    QTest::mouseClick(grid_.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseClick(grid_.verticalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(grid_.Row(), 3);
    EXPECT_EQ(grid_.Col(), 2);
}

// While nothing is fixed, the header row's cells click like any other.
TEST_F(StringGridTest, EmptyListHeaderClicks) {
    QSignalSpy clicks(&grid_, &TStringGrid::Click);
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Centre(2, 0));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(grid_.Row(), 0);
    EXPECT_EQ(grid_.Col(), 2);
}

}  // namespace
