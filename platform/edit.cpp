/*
 * Relays Qt's textChanged, raised by typing and SetText alike, as Change.
 */
#include "platform/edit.h"

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { emit Change(); });
}
