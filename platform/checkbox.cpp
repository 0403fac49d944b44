#include "platform/checkbox.h"

TCheckBox::TCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    // Like the old toolkit, Click follows every change of the state, by the user or from code.
    connect(this, &QCheckBox::toggled, this, [this] { emit Click(); });
}
