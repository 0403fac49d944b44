/*
 * Recolours a widget's text through a modified copy of its palette.
 */
#include "platform/textcolour.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // With no colour group given, setColor sets the disabled state's colour too.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}
