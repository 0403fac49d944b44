#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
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

    // The selected cells as "col,row" in grid coordinates, sorted.
    QStringList Selected() const {
        QStringList cells;
        for (const QModelIndex& index : grid_.selectionModel()->selectedIndexes())
            cells << QStringLiteral("%1,%2").arg(index.column() + 1).arg(index.row() + grid_.FixedRows());
        cells.sort();
        return cells;
    }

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

// The mouse moves the current cell only by a plain left press; Shift extends the selected range
// from the current cell, a drag extends it without moving the current cell, and the release
// clicks in both cases. Other buttons neither move nor click.
TEST_F(StringGridTest, OnlyAPlainLeftPressMovesTheCurrentCell) {
    List(3);
    QSignalSpy clicks(&grid_, &TStringGrid::Click);
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Centre(3, 1));
    ASSERT_EQ(grid_.Row(), 1);

    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, Qt::ShiftModifier, Centre(2, 3));
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(grid_.Row(), 1);
    EXPECT_EQ(grid_.Col(), 3);
    EXPECT_EQ(Selected(), QStringList({"2,1", "2,2", "2,3", "3,1", "3,2", "3,3"}));

    // A plain press moves the current cell and makes it the only selected cell; dragging
    // then selects from there to the cell under the pointer.
    QTest::mousePress(grid_.viewport(), Qt::LeftButton, {}, Centre(1, 2));
    EXPECT_EQ(grid_.Row(), 2);
    EXPECT_EQ(Selected(), QStringList({"1,2"}));
    QTest::mouseMove(grid_.viewport(), Centre(2, 3));
    QTest::mouseMove(grid_.viewport(), Centre(3, 3));
    EXPECT_EQ(clicks.count(), 2) << "no click before the release";
    QTest::mouseRelease(grid_.viewport(), Qt::LeftButton, {}, Centre(3, 3));
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(grid_.Row(), 2);
    EXPECT_EQ(grid_.Col(), 1);
    EXPECT_EQ(Selected(), QStringList({"1,2", "1,3", "2,2", "2,3", "3,2", "3,3"}));

    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(grid_.viewport(), button, {}, Centre(3, 1));
        QTest::mouseClick(grid_.viewport(), button, Qt::ShiftModifier, Centre(3, 3));
        EXPECT_EQ(clicks.count(), 3) << button;
        EXPECT_EQ(grid_.Row(), 2) << button;
        EXPECT_EQ(grid_.Col(), 1) << button;
    }
    QTest::keyClick(&grid_, Qt::Key_Down);
    EXPECT_EQ(grid_.Row(), 3) << "the next key starts from the cell the left press chose";
    EXPECT_EQ(clicks.count(), 4);
}

// Shift with a navigation key moves the current cell and keeps the far corner where the last
// plain press or key put it; a plain key makes the current cell the only selected one again.
TEST_F(StringGridTest, ShiftWithANavigationKeyStretchesFromTheAnchor) {
    List(3);
    QSignalSpy clicks(&grid_, &TStringGrid::Click);
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Centre(2, 1));
    QTest::keyClick(&grid_, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid_, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(grid_.Row(), 2);
    EXPECT_EQ(grid_.Col(), 3);
    EXPECT_EQ(Selected(), QStringList({"2,1", "2,2", "3,1", "3,2"}));
    EXPECT_EQ(clicks.count(), 3);
    QTest::keyClick(&grid_, Qt::Key_Up);
    EXPECT_EQ(grid_.Row(), 1);
    EXPECT_EQ(Selected(), QStringList({"3,1"}));
    EXPECT_EQ(clicks.count(), 4);
}

// Typed text and Ctrl+A neither move the current cell, nor select, nor click; the grid is not
// editable. Every cell of the path column starts with "/", which a search by typing would find.
TEST_F(StringGridTest, TypingMovesNothing) {
    List(3);
    for (int row = 1; row <= 3; ++row)
        grid_.SetCell(3, row, QStringLiteral("/photos/%1.jpg").arg(row));
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Centre(3, 2));
    QSignalSpy clicks(&grid_, &TStringGrid::Click);
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Slash, {}},
                {Qt::Key_P, {}},
                {Qt::Key_Space, {}},
                {Qt::Key_A, Qt::ControlModifier},
                {Qt::Key_F2, {}},
                {Qt::Key_Return, {}},
                {Qt::Key_1, {}},
                {Qt::Key_Space, Qt::ControlModifier},
                {Qt::Key_Slash, Qt::ShiftModifier}};
    for (const auto& key : keys) {
        QTest::keyClick(&grid_, static_cast<Qt::Key>(key.key), key.modifiers);
        EXPECT_EQ(grid_.Row(), 2) << key.key;
        EXPECT_EQ(grid_.Col(), 3) << key.key;
        EXPECT_EQ(Selected(), QStringList({"3,2"})) << key.key;
    }
    QTest::keyClicks(&grid_, "/photos/3");
    EXPECT_EQ(grid_.Row(), 2);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_TRUE(grid_.viewport()->findChildren<QWidget*>().isEmpty()) << "no editor opened";
    EXPECT_EQ(grid_.Cell(3, 2), "/photos/2.jpg");
}

// Ink of everything in `area` of `image` that differs from the colour at the area's top-left
// corner, as a rectangle relative to the area.
QRect InkIn(const QImage& image, const QRect& area) {
    const QRgb background = image.pixel(area.topLeft());
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background) ink |= QRect(x - area.left(), y - area.top(), 1, 1);
    return ink;
}

// Where `text` leaves ink when drawn in `font` 2 pixels in from the top-left corner of a
// `size` cell of one colour.
QRect ExpectedInk(const QString& text, const QFont& font, QSize size) {
    QImage cell(size, QImage::Format_RGB32);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(2, 2), size), Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    return InkIn(cell, cell.rect());
}

// Every cell's text, fixed or not, starts 2 pixels in from the cell's left and top edges.
TEST_F(StringGridTest, TextSitsTwoPixelsInFromTheCellsTopLeft) {
    const int widths[] = {30, 61, 61, 523};
    for (int col = 0; col < 4; ++col)
        grid_.SetColWidth(col, widths[col]);
    // A font of pixels, so that the picture below is drawn at the grid's size on any screen.
    QFont font = grid_.font();
    font.setPixelSize(11);
    grid_.setFont(font);
    grid_.SetCell(0, 0, QStringLiteral("No"));
    grid_.SetCell(1, 0, QStringLiteral("W"));
    List(2);
    grid_.SetCell(0, 1, QStringLiteral("1"));
    grid_.SetCell(1, 1, QStringLiteral("W"));
    grid_.SetCell(1, 2, QStringLiteral("W"));
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Centre(3, 2));  // row 1 not selected
    const QImage picture = grid_.grab().toImage();

    const auto inGrid = [this](QWidget* part, const QRect& rect) {
        return QRect(part->mapTo(&grid_, rect.topLeft()), rect.size());
    };
    QHeaderView* top = grid_.horizontalHeader();
    QHeaderView* left = grid_.verticalHeader();
    auto* corner = grid_.findChild<QAbstractButton*>();
    ASSERT_NE(corner, nullptr);
    const struct {
        const char* name;
        QString text;
        QRect cell;  // in grid coordinates, without the grid line
    } cells[] = {
        {"ordinary cell", "W", inGrid(grid_.viewport(), grid_.CellRect(1, 1))},
        {"header row", "W", inGrid(top->viewport(), QRect(top->sectionViewportPosition(0), 0, 60, 19))},
        {"fixed column", "1", inGrid(left->viewport(), QRect(0, left->sectionViewportPosition(0), 29, 19))},
        {"corner", "No", inGrid(corner, QRect(0, 0, 29, 19))},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(InkIn(picture, c.cell), ExpectedInk(c.text, grid_.font(), c.cell.size())) << c.name;
    }
}

// Once the header row is fixed, its first cell is drawn like the others: the same text there
// and in the next header cell gives the same pixels.
TEST_F(StringGridTest, FirstHeaderCellLooksLikeTheOthers) {
    grid_.SetCell(0, 0, QStringLiteral("No"));
    grid_.SetCell(1, 0, QStringLiteral("No"));
    List(3);
    const QImage picture = grid_.grab().toImage();
    auto* corner = grid_.findChild<QAbstractButton*>();
    ASSERT_NE(corner, nullptr);
    QHeaderView* top = grid_.horizontalHeader();
    const QSize size(grid_.ColWidth(0) - 1, 19);  // the corner without its grid lines
    const QImage first = picture.copy(QRect(corner->mapTo(&grid_, QPoint(0, 0)), size));
    const QImage second =
        picture.copy(QRect(top->viewport()->mapTo(&grid_, QPoint(top->sectionViewportPosition(0), 0)), size));
    EXPECT_EQ(first, second);
    QImage blank = first;
    blank.fill(first.pixel(0, 0));
    EXPECT_NE(first, blank) << "the text is drawn";
}

}  // namespace
