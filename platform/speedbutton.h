#pragma once
// A push button that never takes the keyboard focus; pressed with the mouse only.

#include <QPushButton>

class TSpeedButton : public QPushButton {
    Q_OBJECT
public:
    explicit TSpeedButton(const QString& text = QString(), QWidget* parent = nullptr);
};
