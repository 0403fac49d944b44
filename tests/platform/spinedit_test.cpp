/*
 * Drives a TSpinEdit in a real, active window with simulated keys, clicks and focus events, then
 * checks its text, its value and how often it raised Change. Each case is a row of data: a range,
 * a length limit, a start value and a list of steps that the fixture's Run turns into input. All
 * the rows use the same widget, so the loop sets the field up afresh before counting signals.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/spinedit.h"

namespace {

enum class Do { Type, Key, Set, Paste, Leave, SwitchWindow, Up, Down, SelectAll };

// A step uses either text or number, depending on what it does; rows that need only the number
// pass "" to reach it, as in {Do::Set, "", 13333}.
struct Step {
    Do what;
    std::string text = {};
    int number = 0;
};

struct Case {
    const char* name;
    int32_t min, max, maxLength, start;
    std::vector<Step> steps;
    std::string text;  // the field's text afterwards
    int32_t value;     // Value() afterwards
    // The first key typed over a selection replaces it in one change, so 1024 over 800 counts 4. A
    // correction on leaving adds one more: 500 over 70 is 3, and the clamp to 100 makes 4.
    int changes;       // Change signals raised by the steps
};

// A window with the field and a second control to move the focus to.
class SpinEditTest : public testing::Test {
protected:
    void SetUp() override {
        // The window owns the layout and both controls through Qt's parent links, so the raw
        // pointers need no delete.
        auto* layout = new QVBoxLayout(&window_);
        spin_ = new TSpinEdit(&window_);
        other_ = new QLineEdit(&window_);
        layout->addWidget(spin_);
        layout->addWidget(other_);
        window_.show();
        window_.activateWindow();
        // A widget has keyboard focus only in the active window, so nothing may be typed before
        // this wait ends. A failure here also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    void Run(const Step& step) {
        switch (step.what) {
            case Do::Type:
                QTest::keyClicks(spin_, QString::fromStdString(step.text));
                break;
            case Do::Key:
                QTest::keyClick(spin_, static_cast<Qt::Key>(step.number));
                break;
            case Do::Set:
                spin_->SetValue(step.number);
                break;
            case Do::Paste:
                // The clipboard must be filled before Ctrl+V reads it; whatever it held earlier is
                // lost.
                QApplication::clipboard()->setText(QString::fromStdString(step.text));
                QTest::keyClick(spin_, Qt::Key_V, Qt::ControlModifier);
                break;
            case Do::Leave:
                QTest::keyClick(spin_, Qt::Key_Tab);
                break;
            case Do::SwitchWindow: {
                // Only the event is sent and the real focus stays put. Its reason is what sets
                // this step apart from Leave: after typing 0 in a range from 1, Leave gives 1 but
                // this keeps 0.
                QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
                QApplication::sendEvent(spin_, &out);
                break;
            }
            case Do::Up:
                QTest::mouseClick(spin_->UpButton(), Qt::LeftButton);
                break;
            case Do::Down:
                QTest::mouseClick(spin_->DownButton(), Qt::LeftButton);
                break;
            case Do::SelectAll:
                spin_->selectAll();
                break;
        }
    }

    QWidget window_;
    TSpinEdit* spin_ = nullptr;
    QLineEdit* other_ = nullptr;
};

// Reading, setting, clamping, the key filter, MaxLength, paste, focus leave and stepping.
TEST_F(SpinEditTest, Rules) {
    // A maxLength of 0 sets no limit, as the five digits of 20000 show. Stepping starts from the
    // value read and then clamps: "-" reads as 1, down gives 0, and the field ends at 1.
    const Case cases[] = {
        {"typed digits replace the selection",
         1,
         10000,
         0,
         800,
         {{Do::SelectAll}, {Do::Type, "1024"}},
         "1024",
         1024,
         4},
        {"letters beep and are dropped", 1, 10000, 0, 800, {{Do::SelectAll}, {Do::Type, "1a2b"}}, "12", 12, 2},
        {"signs and the decimal point are typed", 1, 100, 0, 70, {{Do::SelectAll}, {Do::Type, "7.5"}}, "7.5", 1, 3},
        {"Enter is dropped", 1, 100, 0, 70, {{Do::Key, "", Qt::Key_Return}}, "70", 70, 0},
        {"empty text reads as MinValue", 1, 10000, 0, 800, {{Do::SelectAll}, {Do::Key, "", Qt::Key_Delete}}, "", 1, 1},
        {"a lone sign reads as MinValue", 5, 100, 0, 70, {{Do::SelectAll}, {Do::Type, "-"}}, "-", 5, 1},
        {"no range check on reading", 1, 10000, 0, 800, {{Do::SelectAll}, {Do::Type, "20000"}}, "20000", 20000, 5},
        {"a typed 0 reads as 0", 1, 10000, 0, 800, {{Do::SelectAll}, {Do::Type, "0"}}, "0", 0, 1},
        {"MaxLength limits typing", 1, 10000, 5, 600, {{Do::SelectAll}, {Do::Type, "1234567"}}, "12345", 12345, 5},
        {"MaxLength 3", 1, 100, 3, 100, {{Do::Type, "9"}}, "100", 100, 0},
        {"paste is not filtered", 1, 10000, 0, 800, {{Do::SelectAll}, {Do::Paste, "ab1"}}, "ab1", 1, 1},
        {"set clamps below", 1, 10000, 0, 800, {{Do::Set, "", 0}}, "1", 1, 1},
        {"set clamps above", 1, 10000, 0, 800, {{Do::Set, "", 13333}}, "10000", 10000, 1},
        {"set to the same text raises nothing", 1, 10000, 0, 800, {{Do::Set, "", 800}}, "800", 800, 0},
        {"leaving clamps above", 1, 100, 3, 70, {{Do::SelectAll}, {Do::Type, "500"}, {Do::Leave}}, "100", 100, 4},
        {"leaving clamps below", 1, 10000, 0, 800, {{Do::SelectAll}, {Do::Type, "0"}, {Do::Leave}}, "1", 1, 2},
        {"leaving keeps text that does not convert",
         1,
         100,
         3,
         70,
         {{Do::SelectAll}, {Do::Type, "7.5"}, {Do::Leave}},
         "7.5",
         1,
         3},
        {"leaving keeps an in-range value",
         1,
         100,
         3,
         70,
         {{Do::SelectAll}, {Do::Type, "050"}, {Do::Leave}},
         "050",
         50,
         3},
        {"switching windows does not clamp",
         1,
         10000,
         0,
         800,
         {{Do::SelectAll}, {Do::Type, "0"}, {Do::SwitchWindow}},
         "0",
         0,
         1},
        {"Up key adds Increment", 1, 10000, 0, 800, {{Do::Key, "", Qt::Key_Up}}, "801", 801, 1},
        {"Down key clamps", 1, 10000, 0, 1, {{Do::Key, "", Qt::Key_Down}}, "1", 1, 0},
        {"up button", 1, 100, 3, 70, {{Do::Up}, {Do::Up}}, "72", 72, 2},
        {"down button from a text that does not convert",
         1,
         100,
         3,
         70,
         {{Do::SelectAll}, {Do::Type, "-"}, {Do::Down}},
         "1",
         1,
         2},
        {"up from above the range clamps",
         1,
         100,
         0,
         70,
         {{Do::SelectAll}, {Do::Type, "500"}, {Do::Up}},
         "100",
         100,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The range and length come before the start value because SetValue clamps to the range in
        // force, which would otherwise be the previous row's.
        spin_->SetMinValue(c.min);
        spin_->SetMaxValue(c.max);
        spin_->SetMaxLength(c.maxLength);
        spin_->SetValue(c.start);
        // An earlier row may have tabbed away, so focus is taken back. Moving to the end without
        // selecting makes typed keys append unless a row selects first; "MaxLength 3" relies on
        // this when 9 is refused after 100.
        spin_->setFocus(Qt::OtherFocusReason);
        spin_->end(false);
        ASSERT_TRUE(spin_->hasFocus());
        // Created after the setup, so changes made by SetValue above are not counted.
        QSignalSpy changes(spin_, &TSpinEdit::Change);
        for (const Step& step : c.steps)
            Run(step);
        EXPECT_EQ(spin_->text().toStdString(), c.text);
        EXPECT_EQ(spin_->Value(), c.value);
        EXPECT_EQ(changes.count(), c.changes);
    }
}

}  // namespace
