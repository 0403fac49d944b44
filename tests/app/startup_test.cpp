/*
 * Checks the main window as it stands right after construction and first activation, then how it
 * resizes, tabs and closes. Tests that need stored settings write them with Put before building
 * the form, because the values are expected in the fields as soon as the constructor returns. Each
 * form is then either inspected at once or shown first, since the name label, the focus and the
 * real geometry depend on that. The expected numbers are the designed layout in pixels, so a
 * deliberate layout change has to be carried into several tests together.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/form1.h"
#include "tests/support/recordingshell.h"
#include "tests/support/settingsfixture.h"

namespace {

class StartupTest : public SettingsFileTest {
protected:
    // Waits until the window is really active, because the focus and the label text checked
    // afterwards are set by activation. A failed ASSERT returns from this helper alone, so the
    // calling test still runs on.
    static void ShowAndActivate(TForm1& form) {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // As a fixture member it outlives the form, which each test body holds as a local or, in the
    // exit test, as a loop local.
    RecordingShell shell_;
};

// First start: no settings file, nothing created, the designed text "JpgFile" replaced.
TEST_F(StartupTest, FirstStartWithoutSettings) {
    TForm1 form(options_);
    // The constructor itself has to set the global pointer; nothing in the test assigns it.
    EXPECT_EQ(Form1, &form);
    EXPECT_EQ(form.Edit3->Text(), "");
    EXPECT_EQ(form.Edit5->Text(), "");
    EXPECT_EQ(form.StaticText2->Caption(), "1");
    EXPECT_EQ(form.NextAutoNo, 1);
    EXPECT_EQ(form.GridRows, 1);
    EXPECT_EQ(form.LastRatioMode, 0);
    EXPECT_EQ(form.BaseWidth, 0);
    EXPECT_EQ(form.BaseHeight, 0);
    // Checked twice, here for the constructor and again below for showing and activating, so a
    // failure tells which step created the file.
    EXPECT_FALSE(QFile::exists(path_));
    ShowAndActivate(form);
    // The label is the prefix followed by 1; with the empty prefix just the digit is left.
    EXPECT_EQ(form.Label10->Caption(), "1");
    EXPECT_TRUE(form.StringGrid1->hasFocus());
    EXPECT_FALSE(QFile::exists(path_));
    EXPECT_TRUE(shell_.errors.empty());
}

TEST_F(StartupTest, StoredPrefixFolderAndNumber) {
    Put("[Name]\r\nUpFile=旅行\r\nUpFolder=/srv/out/\r\n[IntData]\r\nNawNo=12\r\n");
    TForm1 form(options_);
    EXPECT_EQ(form.Edit3->Text(), "旅行");
    EXPECT_EQ(form.Edit5->Text(), "/srv/out/");
    EXPECT_EQ(form.StaticText2->Caption(), "12");
    EXPECT_EQ(form.NextAutoNo, 12);
    ShowAndActivate(form);
    // The label ends in 1 although the stored number is 12, so the sample name does not follow
    // NextAutoNo here.
    EXPECT_EQ(form.Label10->Caption(), "旅行1");
}

// Values in quotes, double or single, come up without them.
TEST_F(StartupTest, StoredValuesInQuotes) {
    // The number is quoted as well, so the quotes have to go before the text is converted to an
    // integer. The folder holds a space, which must survive.
    Put("[Name]\r\nUpFile=\"trip\"\r\nUpFolder='/srv/my out/'\r\n[IntData]\r\nNawNo=\"12\"\r\n");
    TForm1 form(options_);
    EXPECT_EQ(form.Edit3->Text(), "trip");
    EXPECT_EQ(form.Edit5->Text(), "/srv/my out/");
    EXPECT_EQ(form.StaticText2->Caption(), "12");
    EXPECT_EQ(form.NextAutoNo, 12);
    ShowAndActivate(form);
    EXPECT_EQ(form.Label10->Caption(), "trip1");
}

// FormActivate runs once: a later activation does not set the label again.
TEST_F(StartupTest, ActivateRunsOnce) {
    TForm1 form(options_);
    ShowAndActivate(form);
    // A marker text that activation would not produce, so a second run of the handler would show
    // by overwriting it.
    form.Label10->SetCaption("kept");
    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers synchronously, so both handlers have finished when the label is read and
    // no wait is needed.
    QApplication::sendEvent(&form, &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activate);
    EXPECT_EQ(form.Label10->Caption(), "kept");
}

TEST_F(StartupTest, HeaderRowAndGridLayout) {
    TForm1 form(options_);
    TStringGrid* grid = form.StringGrid1;
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->FixedRows(), 0);
    // Cell takes the column first, then the row: these four calls walk along row 0.
    EXPECT_EQ(grid->Cell(0, 0), "No");
    EXPECT_EQ(grid->Cell(1, 0), "横");
    EXPECT_EQ(grid->Cell(2, 0), "縦");
    EXPECT_EQ(grid->Cell(3, 0), "選択されたファイル");
    const int widths[] = {30, 61, 61, 523};
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(grid->ColWidth(col), widths[col]);
    EXPECT_EQ(grid->toolTip(), "ファイル名を選択すると右に表示されます");
}

TEST_F(StartupTest, DesignedValuesAndStates) {
    TForm1 form(options_);
    EXPECT_EQ(form.windowTitle(), "Kavrino");
    EXPECT_EQ(form.SpinEdit2->Value(), 800);
    EXPECT_EQ(form.SpinEdit3->Value(), 600);
    EXPECT_EQ(form.SpinEdit1->Value(), 70);
    // The three length limits differ from field to field, so they are checked one by one and not
    // in a loop.
    EXPECT_EQ(form.SpinEdit2->MaxLength(), 0);
    EXPECT_EQ(form.SpinEdit3->MaxLength(), 5);
    EXPECT_EQ(form.SpinEdit1->MaxLength(), 3);
    EXPECT_EQ(form.SpinEdit1->MaxValue(), 100);
    EXPECT_EQ(form.SpinEdit2->MaxValue(), 10000);
    EXPECT_EQ(form.SpinEdit3->MinValue(), 1);
    EXPECT_EQ(form.Edit4->Text(), "1");
    EXPECT_FALSE(form.CheckBox1->Checked());
    // These three controls start disabled while CheckBox1 is unchecked.
    EXPECT_FALSE(form.RadioGroup2->isEnabled());
    EXPECT_FALSE(form.StaticText1->isEnabled());
    EXPECT_FALSE(form.StaticText2->isEnabled());
    EXPECT_EQ(form.RadioGroup2->ItemIndex(), 0);
    EXPECT_EQ(form.RadioGroup2->Columns(), 2);
    EXPECT_EQ(form.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(form.RadioGroup1->Columns(), 3);
    EXPECT_EQ(form.RadioGroup1->title(), "縦横の比率の保持");
    EXPECT_EQ(form.RadioGroup1->Items(), QStringList({"指定しない(自由比率)", "横幅(width)基準に縦幅等比(自動)",
                                                      "縦幅(Height)基準に横幅等比(自動)"}));
    for (TSpinEdit* spin : {form.SpinEdit1, form.SpinEdit2, form.SpinEdit3})
        EXPECT_TRUE(spin->isEnabled());
    // Without a focus policy the buttons take the focus neither by click nor by Tab, which is why
    // the keyboard order test does not list them.
    for (TSpeedButton* button : {form.SpeedButton1, form.SpeedButton2, form.SpeedButton3, form.SpeedButton4})
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form.SpeedButton1->text(), "作成");
    EXPECT_EQ(form.SpeedButton4->text(), "終了");
    EXPECT_EQ(form.SpeedButton3->text(), "Explorer起動");
    EXPECT_EQ(form.Label8->Caption(), "マイコンピュータ等からDrag&Dropした画像が以下に登録されます。");
    EXPECT_EQ(form.Label8->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(form.SpeedButton1->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    EXPECT_FALSE(form.Image1->HasPicture());

    // Designed places within the options band.
    EXPECT_EQ(form.SpeedButton1->geometry(), QRect(600, 8, 81, 65));
    EXPECT_EQ(form.Edit3->geometry(), QRect(184, 84, 65, 21));
    EXPECT_EQ(form.Edit5->geometry(), QRect(48, 204, 393, 21));
    EXPECT_EQ(form.SpinEdit1->geometry(), QRect(162, 314, 55, 22));
    EXPECT_EQ(form.RadioGroup1->geometry(), QRect(8, 264, 673, 41));
    EXPECT_EQ(form.Label8->pos(), QPoint(232, 325));

    // The window's hint on every control but the grid.
    for (QWidget* widget : {static_cast<QWidget*>(form.Edit3), static_cast<QWidget*>(form.Label5),
                            static_cast<QWidget*>(form.SpeedButton1), static_cast<QWidget*>(form.Image1)})
        EXPECT_EQ(widget->toolTip(), "変換するファイルをつかんでこのウインドウ上どこかに落として下さい！");
}

// Panel2 keeps its height, Panel3 its width; the grid takes the rest.
TEST_F(StartupTest, ResizingGivesTheRestToTheGrid) {
    TForm1 form(options_);
    form.show();
    // Being exposed is enough here: geometry needs a laid-out window but not the keyboard focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.centralWidget()->size(), QSize(702, 584));
    EXPECT_EQ(form.Panel2->geometry(), QRect(0, 0, 702, 353));
    EXPECT_EQ(form.Panel3->width(), 269);
    // Aligned children lie just inside each panel's one-pixel bevel, at their designed sizes.
    EXPECT_EQ(form.Panel1->geometry(), QRect(0, 353, 702, 231));
    // Panel3 sits against the right bevel: 702 - 1 - 269 = 432. Panel4 fills from 1 up to there,
    // 431 wide, and its own bevel leaves 429 for the grid.
    EXPECT_EQ(form.Panel3->geometry(), QRect(432, 1, 269, 229));
    EXPECT_EQ(form.Panel4->geometry(), QRect(1, 1, 431, 229));
    EXPECT_EQ(form.Image1->geometry(), QRect(1, 1, 267, 227));
    EXPECT_EQ(form.StringGrid1->geometry(), QRect(1, 1, 429, 227));
    const QSize gridBefore = form.StringGrid1->size();
    form.resize(902, 784);
    // Lets pending resize and layout events run before the new geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(form.Panel2->geometry(), QRect(0, 0, 902, 353));
    EXPECT_EQ(form.Panel3->width(), 269);
    // The whole gain of 200 by 200 must reach the grid, so 429 x 227 becomes 629 x 427.
    EXPECT_EQ(form.StringGrid1->size(), gridBefore + QSize(200, 200));
    EXPECT_EQ(form.SpeedButton1->geometry(), QRect(600, 8, 81, 65));
}

// The frame sizes freely: below the designed size the band keeps its height and the preview
// pane its width, both cut off where the window ends, and the list gives way down to nothing.
TEST_F(StartupTest, ShrinkingGivesWayBelowTheDesign) {
    TForm1 form(options_);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // A larger minimum could keep resize() from reaching the small sizes below.
    EXPECT_LE(form.minimumSizeHint().width(), 1);
    EXPECT_LE(form.minimumSizeHint().height(), 1);
    // Worked for 500 x 420: Panel1 gets 420 - 353 = 67 in height, Panel3 starts at 500 - 1 - 269 =
    // 230, Panel4 is 230 - 1 = 229 wide and the grid 229 - 2 = 227. At 200 x 200 the same sum puts
    // Panel3 at -70, and sizes that would fall below zero stay at 0. The last row returns to the
    // designed size, to show that the panes recover after having shrunk to nothing.
    const struct {
        QSize client;
        QRect panel1;  // in the client area
        QRect panel3;  // in Panel1, as are the next two
        QRect panel4;
        QSize grid;
    } cases[] = {
        {{500, 420}, {0, 353, 500, 67}, {230, 1, 269, 65}, {1, 1, 229, 65}, {227, 63}},
        {{300, 380}, {0, 353, 300, 27}, {30, 1, 269, 25}, {1, 1, 29, 25}, {27, 23}},
        {{200, 200}, {0, 353, 200, 0}, {-70, 1, 269, 0}, {1, 1, 0, 0}, {0, 0}},
        {{702, 584}, {0, 353, 702, 231}, {432, 1, 269, 229}, {1, 1, 431, 229}, {429, 227}},
    };
    // All cases share one form, so each starts from the size the one before left; the order of the
    // rows matters.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client.width());
        form.resize(c.client);
        QApplication::processEvents();
        // Confirms that the window took the requested size, without which the checks below would
        // mislead.
        EXPECT_EQ(form.size(), c.client);
        EXPECT_EQ(form.Panel2->geometry(), QRect(0, 0, c.client.width(), 353));
        EXPECT_EQ(form.Panel1->geometry(), c.panel1);
        EXPECT_EQ(form.Panel3->geometry(), c.panel3);
        EXPECT_EQ(form.Panel4->geometry(), c.panel4);
        EXPECT_EQ(form.StringGrid1->size(), c.grid);
        // The button stays at x 600 even where the window is just 200 wide: the band's children
        // are cut off, not moved.
        EXPECT_EQ(form.SpeedButton1->geometry(), QRect(600, 8, 81, 65));
    }
}

// Tab goes through the designed order; disabled controls are skipped.
TEST_F(StartupTest, KeyboardOrder) {
    TForm1 form(options_);
    ShowAndActivate(form);
    ASSERT_TRUE(form.StringGrid1->hasFocus());
    // The grid is the starting point and so is not listed. The radio group is entered at its first
    // button, the one selected at startup.
    const QWidget* expected[] = {
        form.Edit3,     form.Edit4,     form.SpinEdit1, form.Edit5, form.RadioGroup1->Button(0),
        form.SpinEdit2, form.SpinEdit3, form.CheckBox1};
    for (const QWidget* next : expected) {
        // The key goes to whatever holds the focus now, so one wrong stop also shifts the steps
        // after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

// The Exit button closes the window and writes nothing.
TEST_F(StartupTest, ExitClosesWithoutWriting) {
    // The pass without a file must come first: both use the same path, and the second one creates
    // the file.
    for (const bool withFile : {false, true}) {
        const QByteArray stored = "[Name]\nUpFile=old\n";
        if (withFile) Put(stored);
        TForm1 form(options_);
        ShowAndActivate(form);
        // Makes the prefix differ from the stored one, so that saving on exit would change the
        // file.
        QTest::keyClicks(form.Edit3, "typed");
        QTest::mouseClick(form.SpeedButton4, Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
        if (withFile) {
            QFile file(path_);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Compares raw bytes, so even a rewrite with equal values but other line ends would
            // fail.
            EXPECT_EQ(file.readAll(), stored);
        } else {
            EXPECT_FALSE(QFile::exists(path_));
        }
    }
}

}  // namespace
