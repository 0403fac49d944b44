/*
 * Keeps keyboard focus and a dialog's Enter key away from the button.
 */
#include "platform/speedbutton.h"

TSpeedButton::TSpeedButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
}
