#include "platform/stringgrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <optional>
#include <stdexcept>

namespace {

constexpr int kRowHeight = 20;
constexpr int kDefaultColWidth = 30;
// Every cell's text starts this far in from the cell's left and top edges; the fixed cells'
// style sheet below pads by the same amount.
constexpr int kTextInset = 2;
constexpr Qt::Alignment kTextAlignment = Qt::AlignLeft | Qt::AlignTop;

// Draws an ordinary cell: the style's background, selection and focus, then the text at the
// inset, clipped to the cell.
class CellPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString text = cell.text;
        cell.text.clear();
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (cell.state & QStyle::State_Active) ? QPalette::Active
                                                                                 : QPalette::Inactive;
        const QPalette::ColorRole role =
            (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setClipRect(cell.rect);
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(group, role));
        painter->drawText(cell.rect.adjusted(kTextInset, kTextInset, 0, 0), kTextAlignment | Qt::TextSingleLine, text);
        painter->restore();
    }
};

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setItemDelegate(new CellPainter(this));

    // Column 0 lives in the vertical header, a fixed row 0 in the horizontal one.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setDefaultAlignment(kTextAlignment);
    rows->setSectionsClickable(false);
    rows->setHighlightSections(false);
    rows->setFixedWidth(kDefaultColWidth);
    QHeaderView* cols = horizontalHeader();
    cols->setSectionResizeMode(QHeaderView::Fixed);
    cols->setMinimumSectionSize(1);
    cols->setDefaultSectionSize(kDefaultColWidth);
    cols->setDefaultAlignment(kTextAlignment);
    cols->setSectionsClickable(false);
    cols->setHighlightSections(false);
    cols->setFixedHeight(kRowHeight);
    cols->hide();

    // Fixed cells money green, ordinary cells sky blue.
    setStyleSheet(
        QStringLiteral("QHeaderView::section, QTableCornerButton::section { background-color: rgb(192, 220, 192);"
                       " border: none; border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid);"
                       " padding-left: 2px; padding-top: 2px; }"));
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
    anchor_ = QPersistentModelIndex();
}

int TStringGrid::Row() const { return std::max(0, currentRow()) + fixedRows_; }

int TStringGrid::Col() const { return std::max(0, currentColumn()) + 1; }

QRect TStringGrid::CellRect(int col, int row) const {
    if (col < 1 || row < fixedRows_ || row >= rowCount_ || col >= colCount_) return {};
    return visualRect(model()->index(row - fixedRows_, col - 1));
}

void TStringGrid::Rebuild() {
    anchor_ = QPersistentModelIndex();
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
            header->setTextAlignment(kTextAlignment);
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
            header->setTextAlignment(kTextAlignment);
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

void TStringGrid::SelectRange(const QModelIndex& current, const QModelIndex& anchor) {
    if (current != currentIndex()) selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    anchor_ = anchor;
    const QModelIndex topLeft =
        model()->index(std::min(current.row(), anchor.row()), std::min(current.column(), anchor.column()));
    const QModelIndex bottomRight =
        model()->index(std::max(current.row(), anchor.row()), std::max(current.column(), anchor.column()));
    selectionModel()->select(QItemSelection(topLeft, bottomRight), QItemSelectionModel::ClearAndSelect);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    // Only the left button works the cells; empty space below or beside them neither moves
    // the current cell nor clicks.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex pressed = indexAt(event->position().toPoint());
    selecting_ = pressed.isValid();
    if (!selecting_) return;
    // A pressed cell that is only partly in view is not scrolled: the wide path column would
    // jump sideways under the pointer.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    const QModelIndex current = currentIndex();
    if ((event->modifiers() & Qt::ShiftModifier) && current.isValid())
        SelectRange(current, pressed);
    else
        SelectRange(pressed, pressed);
    setAutoScroll(scrolls);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press like the first.
    mousePressEvent(event);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
    // Dragging stretches the range from the current cell, which stays where the press put it.
    event->accept();
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    const QModelIndex over = indexAt(event->position().toPoint());
    const QModelIndex current = currentIndex();
    if (over.isValid() && current.isValid() && over != anchor_) SelectRange(current, over);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !selecting_) return;
    selecting_ = false;
    emit Click();
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    // Only the navigation keys move the current cell; every other key is left to the window.
    const std::optional<CursorAction> action = [](int key) -> std::optional<CursorAction> {
        switch (key) {
            case Qt::Key_Up:
                return MoveUp;
            case Qt::Key_Down:
                return MoveDown;
            case Qt::Key_Left:
                return MoveLeft;
            case Qt::Key_Right:
                return MoveRight;
            case Qt::Key_PageUp:
                return MovePageUp;
            case Qt::Key_PageDown:
                return MovePageDown;
            case Qt::Key_Home:
                return MoveHome;
            case Qt::Key_End:
                return MoveEnd;
            default:
                return std::nullopt;
        }
    }(event->key());
    const QModelIndex before = currentIndex();
    if (!action || !before.isValid()) {
        event->ignore();
        return;
    }
    event->accept();
    const QModelIndex after = moveCursor(*action, event->modifiers());
    if (!after.isValid() || after == before) return;
    const QModelIndex anchor = anchor_.isValid() ? QModelIndex(anchor_) : before;
    SelectRange(after, (event->modifiers() & Qt::ShiftModifier) ? anchor : after);
    scrollTo(after);
    emit Click();
}

void TStringGrid::keyboardSearch(const QString&) {}

bool TStringGrid::viewportEvent(QEvent* event) {
    // The grid's own hint everywhere over it, cells and empty space alike.
    if (event->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), toolTip(), viewport());
        return true;
    }
    return QTableWidget::viewportEvent(event);
}

void TStringGrid::changeEvent(QEvent* event) {
    // Fixed and ordinary cells share one font; the style sheet keeps the headers from
    // following a font set on the grid by themselves.
    if (event->type() == QEvent::FontChange) {
        for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
            header->setFont(font());
            header->viewport()->setFont(font());
        }
        if (auto* corner = findChild<QAbstractButton*>()) corner->setFont(font());
    }
    QTableWidget::changeEvent(event);
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    auto* corner = qobject_cast<QAbstractButton*>(watched);
    if (corner && event->type() == QEvent::Paint) {
        QPainter painter(corner);
        QStyleOptionHeader option;
        option.initFrom(corner);
        // The corner button is disabled so that it never selects anything, but its text is a
        // fixed cell's like the others: drawn in the grid's own state.
        option.state =
            (option.state & ~QStyle::State_Enabled) | (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
        option.palette.setCurrentColorGroup(!isEnabled()       ? QPalette::Disabled
                                            : isActiveWindow() ? QPalette::Active
                                                               : QPalette::Inactive);
        option.rect = corner->rect();
        option.text = fixedRows_ == 1 ? Cell(0, 0) : QString();
        option.textAlignment = kTextAlignment;
        option.position = QStyleOptionHeader::OnlyOneSection;
        style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
        return true;
    }
    return QTableWidget::eventFilter(watched, event);
}
