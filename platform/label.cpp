/*
 * Keeps a label as large as its caption: a new caption and a font change both end in adjustSize.
 * Plain-text format shows markup characters literally.
 */
#include "platform/label.h"

#include <QEvent>

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setMargin(0);
    setContentsMargins(0, 0, 0, 0);
    SetCaption(caption);
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    adjustSize();
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) adjustSize();
}

TStaticText::TStaticText(const QString& caption, QWidget* parent) : TLabel(caption, parent) {}
