/*
 * Sends synthetic QTest key and mouse events straight to a widget, so its own input handling runs.
 */
#include "tests/support/widgetinput.h"

#include <QTest>
#include <QWidget>

void TypeInto(QWidget* field, const QString& text) {
    EraseField(field);
    QTest::keyClicks(field, text);
}

void EraseField(QWidget* field) {
    // Backspace deletes leftwards, so the cursor must first stand behind the text.
    QTest::keyClick(field, Qt::Key_End);
    // Presses beyond the text's length change nothing; 40 is the longest text this empties.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
}

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center()); }

void ClickRadio(QWidget* radio) {
    // A stretched button's centre can lie past its label, where clicks don't count.
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
}

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
