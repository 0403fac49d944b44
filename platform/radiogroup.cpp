/*
 * Runs a group of radio buttons whose ids in group_ equal their item indexes. A user's click
 * arrives through idClicked, which stores the new index and emits Click, while SetItemIndex
 * changes index_ and the checked button without emitting. New items, columns or sizes lay the
 * buttons out again.
 */
#include "platform/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <algorithm>

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        // Clicking the button already selected also arrives here.
        if (id == index_) return;
        index_ = id;
        emit Click();
    });
}

void TRadioGroup::SetItems(const QStringList& items) {
    for (QRadioButton* button : buttons_)
        delete button;
    buttons_.clear();
    items_ = items;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        buttons_.push_back(button);
        button->show();
    }
    // The old index carries over to the new items, or becomes -1 when out of range.
    SetItemIndex(index_);
    LayOut();
}

void TRadioGroup::SetColumns(int columns) {
    columns_ = std::max(1, columns);
    LayOut();
}

int TRadioGroup::ItemIndex() const { return index_; }

void TRadioGroup::SetItemIndex(int index) {
    index_ = (index >= 0 && index < static_cast<int>(buttons_.size())) ? index : -1;
    if (index_ >= 0) {
        buttons_[static_cast<std::size_t>(index_)]->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        // An exclusive group won't let its checked button be unchecked, so exclusivity is lifted
        // briefly.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

QRadioButton* TRadioGroup::Button(int index) const {
    return (index >= 0 && index < static_cast<int>(buttons_.size())) ? buttons_[static_cast<std::size_t>(index)]
                                                                     : nullptr;
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    LayOut();
}

void TRadioGroup::LayOut() {
    if (buttons_.empty()) return;
    // Items fill the columns top to bottom, spread evenly below the caption's line height
    // (also when there is no caption), as the old toolkit arranged them.
    const int count = static_cast<int>(buttons_.size());
    // Rounded up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, the last column holding one.
    const int rows = (count + columns_ - 1) / columns_;
    const int lineHeight = fontMetrics().height();
    // At least one pixel per row, so cellHeight never reaches 0.
    const int room = std::max(rows, height() - lineHeight - 5);
    const int cellWidth = std::max(1, (width() - 10) / columns_);
    const int cellHeight = room / rows;
    const int top = lineHeight + 1 + (room % rows) / 2;
    for (int i = 0; i < count; ++i) {
        buttons_[static_cast<std::size_t>(i)]->setGeometry((i / rows) * cellWidth + 8, (i % rows) * cellHeight + top,
                                                           cellWidth, cellHeight);
    }
}
