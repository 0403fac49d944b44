#pragma once
// The colour of a control's text, as the design's Font.Color sets it.

class QColor;
class QWidget;

// Sets both roles a control may paint its text with: WindowText (labels, static texts) and
// ButtonText (buttons), so the same call serves every control.
void SetTextColour(QWidget* widget, const QColor& colour);
