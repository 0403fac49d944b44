#pragma once
// A label that sizes itself to its text; SetCaption resizes it, keeping its top-left corner.

#include <QLabel>

class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(const QString& caption = QString(), QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

protected:
    // A new font changes the text's size, so the label follows it.
    void changeEvent(QEvent* event) override;
};

// A static text: a label that also sizes itself to its text (kept distinct for the window's
// structure; it takes no focus either).
class TStaticText : public TLabel {
    Q_OBJECT
public:
    explicit TStaticText(const QString& caption = QString(), QWidget* parent = nullptr);
};
