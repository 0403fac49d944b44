/*
 * Keeps the children in one vector whose order is both the index order Qt sees and the placing
 * order within an alignment. Placing cuts strips off one shrinking rectangle in three passes, so a
 * top child added after a right one still spans the full width. The layout owns its items until
 * takeAt hands one to the caller.
 */
#include "platform/alignlayout.h"

#include <QWidget>
#include <algorithm>

TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

TAlignLayout::~TAlignLayout() {
    // Deleting a QWidgetItem leaves its widget alive; takeAt returns null once the vector is
    // empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TAlignLayout::AddWidget(QWidget* widget, Align align, int extent) {
    addChildWidget(widget);
    entries_.push_back({new QWidgetItem(widget), align, extent});
    invalidate();
}

void TAlignLayout::addItem(QLayoutItem* item) {
    entries_.push_back({item, Align::Client, 0});
    invalidate();
}

QLayoutItem* TAlignLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? entries_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = entries_[static_cast<std::size_t>(index)].item;
    entries_.erase(entries_.begin() + index);
    invalidate();
    return item;
}

int TAlignLayout::count() const { return static_cast<int>(entries_.size()); }

QSize TAlignLayout::sizeHint() const {
    // The aligned children at their extents around the client's own wish.
    QSize size;
    for (const Entry& entry : entries_) {
        if (entry.align == Align::Top) size.rheight() += entry.extent;
        if (entry.align == Align::Right) size.rwidth() += entry.extent;
        if (entry.align == Align::Client) size += entry.item->sizeHint();
    }
    const QMargins margins = contentsMargins();
    return size.expandedTo(QSize(0, 0)) + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize TAlignLayout::minimumSize() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

Qt::Orientations TAlignLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

void TAlignLayout::setGeometry(const QRect& rect) {
    // Must come first: it stores the rectangle that contentsRect reads below.
    QLayout::setGeometry(rect);
    QRect left = contentsRect();
    // A widget is placed directly: a layout item would hold it at its minimum size.
    const auto place = [](const Entry& entry, const QRect& area) {
        // When earlier children have used up the space, the rest has a negative size, which
        // becomes zero here.
        const QRect fitted(area.topLeft(), area.size().expandedTo(QSize(0, 0)));
        if (QWidget* widget = entry.item->widget())
            widget->setGeometry(fitted);
        else
            entry.item->setGeometry(fitted);
    };
    for (const Entry& entry : entries_) {
        if (entry.align != Align::Top) continue;
        place(entry, QRect(left.left(), left.top(), left.width(), entry.extent));
        left.setTop(left.top() + entry.extent);
    }
    for (const Entry& entry : entries_) {
        if (entry.align != Align::Right) continue;
        // QRect::right() is the last column inside, hence the + 1: with columns 0 to 299 and
        // extent 100 the child starts at 200, and 199 becomes the new right edge.
        place(entry, QRect(left.right() + 1 - entry.extent, left.top(), entry.extent, left.height()));
        left.setRight(left.right() - entry.extent);
    }
    for (const Entry& entry : entries_) {
        // Several clients would all get this same rectangle and overlap.
        if (entry.align == Align::Client) place(entry, left);
    }
}
