#pragma once
// A numeric single-line field with up/down buttons. Reading goes through ParseInt32 with no
// range check; setting clamps; leaving the focus re-sets an out-of-range value.

#include <QLineEdit>
#include <cstdint>

class QToolButton;

class TSpinEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int32_t MinValue() const { return minValue_; }
    void SetMinValue(int32_t value) { minValue_ = value; }
    int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(int32_t value) { maxValue_ = value; }
    // 0 means no limit on the typed length.
    int32_t MaxLength() const { return maxLength_; }
    void SetMaxLength(int32_t length);
    int32_t Increment() const { return increment_; }
    void SetIncrement(int32_t value) { increment_ = value; }

    // The text through the integer conversion; text that does not convert reads as MinValue.
    int32_t Value() const;
    // Clamps into MinValue..MaxValue and shows the decimal form.
    void SetValue(int32_t value);

    // The arrow buttons, exposed so tests can click them.
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

signals:
    // Once per change of the text, whatever changed it.
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int32_t direction);

    int32_t minValue_ = 0;
    int32_t maxValue_ = 0;
    int32_t maxLength_ = 0;
    int32_t increment_ = 1;
    QToolButton* up_;
    QToolButton* down_;
};
