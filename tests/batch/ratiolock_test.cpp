// The ratio lock through the window: mode clicks capture the bases, typing into the base field
// sets the follower keystroke by keystroke, and the follower never writes back.

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>
#include <string>
#include <vector>

#include "tests/support/mainwindowtest.h"

namespace {

using RatioLockTest = MainWindowTest;

// Records the follower's text after every keystroke typed into the base field.
std::vector<QString> TypeAndWatch(TSpinEdit* base, TSpinEdit* follower, const QString& text) {
    EraseField(base);
    std::vector<QString> seen;
    for (const QChar ch : text) {
        QTest::keyClick(base, ch.toLatin1());
        seen.push_back(follower->text());
    }
    return seen;
}

// Width as base with the designed 800 × 600: the height follows, truncated and clamped.
TEST_F(RatioLockTest, WidthAsBaseFollowsKeystrokeByKeystroke) {
    struct Case {
        QString typed;
        std::vector<QString> heights;
    };
    const Case cases[] = {
        {"1024", {"1", "7", "76", "768"}},  // 0 clamped to 1, then truncated quotients
        {"1000", {"1", "7", "75", "750"}},
        {"10000", {"1", "7", "75", "750", "7500"}},
        {"1", {"1"}},
    };
    auto form = OpenWindow();
    ClickRadio(form->RadioGroup1->Button(1));
    EXPECT_EQ(form->BaseWidth, 800);
    EXPECT_EQ(form->BaseHeight, 600);
    EXPECT_TRUE(form->SpinEdit2->isEnabled());
    EXPECT_FALSE(form->SpinEdit3->isEnabled());
    for (const Case& c : cases) {
        EXPECT_EQ(TypeAndWatch(form->SpinEdit2, form->SpinEdit3, c.typed), c.heights) << c.typed.toStdString();
        EXPECT_EQ(form->SpinEdit2->text(), c.typed);  // the base is never written back
    }
    EraseField(form->SpinEdit2);  // an empty width reads as 1
    EXPECT_EQ(form->SpinEdit3->text(), "1");
}

// Height as base: 10000 × 800 ÷ 600 = 13333, clamped to 10000.
TEST_F(RatioLockTest, HeightAsBaseClampsTheWidth) {
    auto form = OpenWindow();
    ClickRadio(form->RadioGroup1->Button(2));
    EXPECT_FALSE(form->SpinEdit2->isEnabled());
    EXPECT_TRUE(form->SpinEdit3->isEnabled());
    TypeAndWatch(form->SpinEdit3, form->SpinEdit2, "10000");
    EXPECT_EQ(form->SpinEdit2->text(), "10000");
    EXPECT_EQ(form->SpinEdit3->text(), "10000");
}

// Each mode change captures new bases from the fields and recomputes nothing.
TEST_F(RatioLockTest, ModeChangesCaptureNewBases) {
    auto form = OpenWindow();
    ClickRadio(form->RadioGroup1->Button(1));
    TypeAndWatch(form->SpinEdit2, form->SpinEdit3, "1000");
    ASSERT_EQ(form->SpinEdit3->text(), "750");
    ClickRadio(form->RadioGroup1->Button(2));
    EXPECT_EQ(form->BaseWidth, 1000);
    EXPECT_EQ(form->BaseHeight, 750);
    EXPECT_EQ(form->SpinEdit2->text(), "1000");
    TypeAndWatch(form->SpinEdit3, form->SpinEdit2, "600");
    EXPECT_EQ(form->SpinEdit2->text(), "800");
    ClickRadio(form->RadioGroup1->Button(0));
    EXPECT_EQ(form->LastRatioMode, 0);
    EXPECT_TRUE(form->SpinEdit2->isEnabled());
    EXPECT_TRUE(form->SpinEdit3->isEnabled());
    EXPECT_EQ(form->SpinEdit2->text(), "800");
    EXPECT_EQ(form->SpinEdit3->text(), "600");
    TypeAndWatch(form->SpinEdit2, form->SpinEdit3, "123");  // free ratio: nothing follows
    EXPECT_EQ(form->SpinEdit3->text(), "600");
}

// A width typed far beyond the field's range with a base of 10000: the product passes 32 bits
// (300000 × 10000), and the follower still ends inside 1..10000 at the top.
TEST_F(RatioLockTest, ProductBeyond32BitsStaysInRange) {
    auto form = OpenWindow();
    TypeInto(form->SpinEdit3, "10000");
    ClickRadio(form->RadioGroup1->Button(1));  // bases 800 and 10000
    ASSERT_EQ(form->BaseHeight, 10000);
    TypeAndWatch(form->SpinEdit2, form->SpinEdit3, "300000");
    EXPECT_EQ(form->SpinEdit3->text(), "10000");
}

}  // namespace
