#include "platform/spinedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QToolButton>
#include <algorithm>

#include "platform/intconv.h"
#include "platform/platformtexts.h"

namespace {

constexpr int kButtonWidth = 16;

// The characters typing may enter: digits, signs, the locale's decimal separator and control
// characters other than Enter.
bool IsAcceptedChar(QChar c) {
    if (c >= u'0' && c <= u'9') return true;
    if (c == u'+' || c == u'-') return true;
    if (QLocale().decimalPoint() == QString(c)) return true;
    return c.unicode() < 0x20 && c != u'\r';
}

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QLineEdit(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // An arrow has no text a screen reader could speak.
    up_->setAccessibleName(platformtexts::kSpinUp);
    down_->setAccessibleName(platformtexts::kSpinDown);
    for (QToolButton* button : {up_, down_}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setCursor(Qt::ArrowCursor);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    setTextMargins(0, 0, kButtonWidth, 0);
    // textChanged fires once per actual change, whether typed, pasted or set from code.
    connect(this, &QLineEdit::textChanged, this, [this] { emit Change(); });
}

void TSpinEdit::SetMaxLength(int32_t length) {
    maxLength_ = length;
    setMaxLength(length > 0 ? length : 32767);
}

int32_t TSpinEdit::Value() const {
    const QByteArray utf8 = text().toUtf8();
    return ParseInt32(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))).value_or(minValue_);
}

void TSpinEdit::SetValue(int32_t value) {
    // Equal limits mean "no limits", as for a field whose limits were never set.
    if (maxValue_ != minValue_) value = std::clamp(value, minValue_, maxValue_);
    setText(QString::number(value));
}

void TSpinEdit::Step(int32_t direction) {
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    const int64_t wanted = int64_t{Value()} + int64_t{direction} * increment_;
    SetValue(static_cast<int32_t>(std::clamp<int64_t>(wanted, INT32_MIN, INT32_MAX)));
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        Step(event->key() == Qt::Key_Up ? +1 : -1);
        event->accept();
        return;
    }
    // Shortcuts (Ctrl+V pastes, Ctrl+A selects) are control characters, which pass.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString typed = event->text();
    if (!shortcut && typed.size() == 1 && !IsAcceptedChar(typed.front())) {
        QApplication::beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TSpinEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Text committed by an input method is typing too.
    const QString committed = event->commitString();
    if (!std::all_of(committed.begin(), committed.end(), IsAcceptedChar)) {
        QApplication::beep();
        QInputMethodEvent cleared(event->preeditString(), event->attributes());
        QLineEdit::inputMethodEvent(&cleared);
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
    // Only a move to another control of the window clamps; switching windows does not.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        const int32_t value = Value();
        if (maxValue_ != minValue_ && (value < minValue_ || value > maxValue_)) SetValue(value);
    }
    QLineEdit::focusOutEvent(event);
}

void TSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const int half = height() / 2;
    up_->setGeometry(width() - kButtonWidth - 1, 1, kButtonWidth, half - 1);
    down_->setGeometry(width() - kButtonWidth - 1, half, kButtonWidth, height() - half - 1);
}
