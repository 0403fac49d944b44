#pragma once
// A panel with a one-pixel raised bevel, inside which its aligned children lie.

#include <QFrame>

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
};
