// What a screen reader hears: the window's accessible tree as Qt hands it to the accessibility
// bus (AT-SPI), read through QAccessible's interfaces on the offscreen platform.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QToolButton>
#include <functional>
#include <map>
#include <vector>

#include "app/form1.h"
#include "tests/support/mainwindowtest.h"

namespace {

QString Name(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Every interface below `root`, depth first.
void Walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child) continue;
        visit(child);
        Walk(child, visit);
    }
}

class AccessibilityTest : public MainWindowTest {};

// Each edit and spin field is named by the caption beside it, exactly as the caption reads.
TEST_F(AccessibilityTest, FieldsAreNamedByTheirCaptions) {
    auto form = OpenWindow();
    const struct {
        QWidget* field;
        TLabel* caption;
        const char* name;
    } cases[] = {
        {form->Edit3, form->Label6, "ファイル名はじめの文字"},
        {form->Edit4, form->Label7, "続く数字（半角数字）"},
        {form->Edit5, form->Label1, "変換後のファイルを置くホルダ名："},
        {form->SpinEdit2, form->Label9, "width(pixcel):"},
        {form->SpinEdit3, form->Label3, "Height(pixcel):"},
        {form->SpinEdit1, form->Label4, "画像品質(70～90位を推奨)"},
    };
    for (const auto& c : cases) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.field);
        ASSERT_NE(iface, nullptr) << c.name;
        EXPECT_EQ(iface->role(), QAccessible::EditableText) << c.name;
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(c.caption->Caption().toStdString(), c.name);
    }
}

// Walking the tree from the window as a screen reader does: every editable text has a name,
// and the six names are the six captions, each once.
TEST_F(AccessibilityTest, NoNamelessFieldInTheWindow) {
    auto form = OpenWindow();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(window, nullptr);
    std::map<QString, int> names;
    Walk(window, [&names](QAccessibleInterface* iface) {
        if (iface->role() == QAccessible::EditableText) ++names[iface->text(QAccessible::Name)];
    });
    const std::map<QString, int> expected = {
        {"ファイル名はじめの文字", 1}, {"続く数字（半角数字）", 1}, {"変換後のファイルを置くホルダ名：", 1},
        {"width(pixcel):", 1},         {"Height(pixcel):", 1},      {"画像品質(70～90位を推奨)", 1},
    };
    EXPECT_EQ(names, expected);
}

// Each spin field's two arrow buttons are its accessible children, named in Japanese, and the
// one named "増やす" really increases the value (pressed through its accessible action).
TEST_F(AccessibilityTest, SpinButtonsAreNamedByWhatTheyDo) {
    auto form = OpenWindow();
    for (TSpinEdit* spin : {form->SpinEdit2, form->SpinEdit3, form->SpinEdit1}) {
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(spin);
        ASSERT_NE(field, nullptr);
        std::map<QString, int> steps;
        for (int i = 0; i < field->childCount(); ++i) {
            QAccessibleInterface* button = field->child(i);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->role(), QAccessible::Button);
            QAccessibleActionInterface* action = button->actionInterface();
            ASSERT_NE(action, nullptr);
            const int before = spin->Value();
            action->doAction(QAccessibleActionInterface::pressAction());
            steps[button->text(QAccessible::Name)] = spin->Value() - before;
        }
        const std::map<QString, int> expected = {{"増やす", +1}, {"減らす", -1}};
        EXPECT_EQ(steps, expected) << Name(spin).toStdString();
        // The buttons still show only their arrows.
        EXPECT_TRUE(spin->UpButton()->text().isEmpty());
        EXPECT_TRUE(spin->DownButton()->text().isEmpty());
    }
}

// The list and the preview, which have no caption, are named by what they are.
TEST_F(AccessibilityTest, ListAndPreviewAreNamed) {
    auto form = OpenWindow();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form->StringGrid1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::Table);
    EXPECT_EQ(list->text(QAccessible::Name).toStdString(), "変換するファイルの一覧");
    QAccessibleInterface* preview = QAccessible::queryAccessibleInterface(form->Image1);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(QAccessible::Name).toStdString(), "プレビュー");
    EXPECT_EQ(preview->text(QAccessible::Description).toStdString(),
              "一覧で選んだファイル、または最後に落としたファイルの縮小画像");
    // The grid's hint and the preview's (the window's) are what the mouse shows, unchanged.
    EXPECT_EQ(form->StringGrid1->toolTip().toStdString(), "ファイル名を選択すると右に表示されます");
}

}  // namespace
