#pragma once
// The texts of the widget layer itself, kept together. Screen readers speak them; nothing
// draws them.

#include <QString>

namespace platformtexts {

// The spin field's arrow buttons, which show only an arrow.
inline const QString kSpinUp = QStringLiteral("増やす");
inline const QString kSpinDown = QStringLiteral("減らす");

}  // namespace platformtexts
