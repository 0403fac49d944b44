#pragma once
// A user's keystrokes and clicks on single controls, through QTest.

#include <QString>
#include <ostream>

class QWidget;

// Replaces a field's whole text by typing, as a user does after selecting it.
void TypeInto(QWidget* field, const QString& text);
// Empties a field with Backspace, keystroke by keystroke.
void EraseField(QWidget* field);
// Presses the left mouse button on a widget's centre.
void Click(QWidget* widget);
// Presses the left mouse button on a radio button's indicator, at its left end.
void ClickRadio(QWidget* radio);

// Shows QString values readably in failure messages.
void PrintTo(const QString& text, std::ostream* out);
