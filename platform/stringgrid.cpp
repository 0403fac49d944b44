#include "platform/stringgrid.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QToolTip>
#include <stdexcept>

namespace {

constexpr int kRowHeight = 20;
constexpr int kDefaultColWidth = 30;

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    // Column 0 lives in the vertical header, a fixed row 0 in the horizontal one.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows->setSectionsClickable(false);
    rows->setHighlightSections(false);
    rows->setFixedWidth(kDefaultColWidth);
    QHeaderView* cols = horizontalHeader();
    cols->setSectionResizeMode(QHeaderView::Fixed);
    cols->setMinimumSectionSize(1);
    cols->setDefaultSectionSize(kDefaultColWidth);
    cols->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cols->setSectionsClickable(false);
    cols->setHighlightSections(false);
    cols->setFixedHeight(kRowHeight);
    cols->hide();

    // Fixed cells money green, ordinary cells sky blue.
    setStyleSheet(
        QStringLiteral("QHeaderView::section, QTableCornerButton::section { background-color: rgb(192, 220, 192);"
                       " border: none; border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid);"
                       " padding-left: 2px; }"));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(166, 202, 240));
    setPalette(colours);

    // The corner shows the text of cell (0, 0) while row 0 is fixed.
    if (auto* corner = findChild<QAbstractButton*>()) corner->installEventFilter(this);
    Rebuild();
}

void TStringGrid::SetRowCount(int rows) {
    const int oldRows = rowCount_;
    const int oldFixed = fixedRows_;
    rowCount_ = std::max(1, rows);
    if (fixedRows_ >= rowCount_) fixedRows_ = rowCount_ - 1;
    if (fixedRows_ != oldFixed) {
        Rebuild();
        return;
    }
    // Only the rows that appear need their texts shown: a drop of many files adds rows one
    // at a time, and redrawing every row each time would grow with the square of the list.
    const int oldCol = currentColumn();
    const int oldRow = currentRow();
    setRowCount(rowCount_ - fixedRows_);
    for (int row = oldRows; row < rowCount_; ++row)
        for (int col = 0; col < colCount_; ++col)
            ShowCell(col, row);
    if (currentRow() < 0 && rowCount() > 0 && columnCount() > 0)
        setCurrentCell(std::clamp(oldRow, 0, rowCount() - 1), std::clamp(oldCol, 0, columnCount() - 1));
}

void TStringGrid::SetColCount(int cols) {
    colCount_ = std::max(1, cols);
    Rebuild();
}

int TStringGrid::ColWidth(int col) const { return col == 0 ? verticalHeader()->width() : columnWidth(col - 1); }

void TStringGrid::SetColWidth(int col, int width) {
    if (col == 0)
        verticalHeader()->setFixedWidth(width);
    else
        setColumnWidth(col - 1, width);
}

QString TStringGrid::Cell(int col, int row) const {
    const auto it = texts_.find({col, row});
    return it == texts_.end() ? QString() : it->second;
}

void TStringGrid::SetCell(int col, int row, const QString& text) {
    texts_[{col, row}] = text;
    ShowCell(col, row);
}

std::string TStringGrid::CellBytes(int col, int row) const {
    const auto it = bytes_.find({col, row});
    return it == bytes_.end() ? std::string() : it->second;
}

void TStringGrid::SetCellBytes(int col, int row, const std::string& bytes) { bytes_[{col, row}] = bytes; }

void TStringGrid::SetFixedRows(int rows) {
    if (rows < 0 || rows > 1 || rows >= rowCount_) throw std::out_of_range("TStringGrid: fixed rows out of range");
    if (rows == fixedRows_) return;
    fixedRows_ = rows;
    Rebuild();
    if (fixedRows_ == 1 && colCount_ > 1) setCurrentCell(0, 0);
}

int TStringGrid::Row() const { return std::max(0, currentRow()) + fixedRows_; }

int TStringGrid::Col() const { return std::max(0, currentColumn()) + 1; }

QRect TStringGrid::CellRect(int col, int row) const {
    if (col < 1 || row < fixedRows_ || row >= rowCount_ || col >= colCount_) return {};
    return visualRect(model()->index(row - fixedRows_, col - 1));
}

void TStringGrid::Rebuild() {
    const int oldCol = currentColumn();
    const int oldRow = currentRow();
    setColumnCount(colCount_ - 1);
    setRowCount(rowCount_ - fixedRows_);
    horizontalHeader()->setVisible(fixedRows_ == 1);
    for (int row = 0; row < rowCount_; ++row)
        for (int col = 0; col < colCount_; ++col)
            ShowCell(col, row);
    if (currentRow() < 0 && rowCount() > 0 && columnCount() > 0)
        setCurrentCell(std::clamp(oldRow, 0, rowCount() - 1), std::clamp(oldCol, 0, columnCount() - 1));
    viewport()->update();
}

void TStringGrid::ShowCell(int col, int row) {
    if (row >= rowCount_ || col >= colCount_) return;
    const QString text = Cell(col, row);
    if (row < fixedRows_) {
        if (col == 0) {
            if (auto* corner = findChild<QAbstractButton*>()) corner->update();
            return;
        }
        QTableWidgetItem* header = horizontalHeaderItem(col - 1);
        if (!header) {
            header = new QTableWidgetItem;
            header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            setHorizontalHeaderItem(col - 1, header);
        }
        header->setText(text);
        return;
    }
    const int modelRow = row - fixedRows_;
    if (col == 0) {
        QTableWidgetItem* header = verticalHeaderItem(modelRow);
        if (!header) {
            header = new QTableWidgetItem;
            header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            setVerticalHeaderItem(modelRow, header);
        }
        header->setText(text);
        return;
    }
    QTableWidgetItem* cell = item(modelRow, col - 1);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(modelRow, col - 1, cell);
    }
    cell->setText(text);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    // Empty space below or beside the cells neither moves the current cell nor clicks.
    pressedOnCell_ = indexAt(event->position().toPoint()).isValid();
    if (!pressedOnCell_) {
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press like the first.
    mousePressEvent(event);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableWidget::mouseReleaseEvent(event);
    if (pressedOnCell_ && event->button() == Qt::LeftButton) {
        pressedOnCell_ = false;
        emit Click();
    }
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex before = currentIndex();
    QTableWidget::keyPressEvent(event);
    if (currentIndex() != before) emit Click();
}

bool TStringGrid::viewportEvent(QEvent* event) {
    // The grid's own hint everywhere over it, cells and empty space alike.
    if (event->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), toolTip(), viewport());
        return true;
    }
    return QTableWidget::viewportEvent(event);
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    auto* corner = qobject_cast<QAbstractButton*>(watched);
    if (corner && event->type() == QEvent::Paint) {
        QPainter painter(corner);
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.rect = corner->rect();
        option.text = fixedRows_ == 1 ? Cell(0, 0) : QString();
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.position = QStyleOptionHeader::OnlyOneSection;
        style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
        return true;
    }
    return QTableWidget::eventFilter(watched, event);
}
