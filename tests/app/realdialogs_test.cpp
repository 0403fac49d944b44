// The real message boxes and the real folder browser, opened from the window on the offscreen
// platform. Each modal dialog is looked at and closed from inside its own event loop.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "app/form1.h"
#include "platform/shell.h"
#include "tests/support/settingsfixture.h"

namespace {

// Runs `act`; the first modal dialog that opens meanwhile goes to `handle`, which must close it.
// Returns whether a dialog opened.
bool WithModal(const std::function<void()>& act, const std::function<void(QWidget*)>& handle) {
    bool opened = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || opened) return;
        opened = true;
        poll.stop();
        handle(modal);
    });
    poll.start();
    act();
    return opened;
}

// What a message box showed.
struct Box {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QWidget* owner = nullptr;
};

// Reads the message box and presses its OK button (any other dialog is just closed).
Box ReadAndPressOk(QWidget* modal) {
    Box box;
    auto* shown = qobject_cast<QMessageBox*>(modal);
    if (!shown) {
        modal->close();
        return box;
    }
    box = {shown->windowTitle(), shown->text(), shown->icon(), {}, shown->parentWidget()};
    for (QAbstractButton* button : shown->buttons())
        box.buttons << button->text();
    if (QAbstractButton* ok = shown->button(QMessageBox::Ok))
        QTest::mouseClick(ok, Qt::LeftButton);
    else
        shown->reject();
    return box;
}

// Presses the file dialog's own button; a button that is not there closes the dialog unanswered.
void PressDialogButton(QFileDialog* dialog, QDialogButtonBox::StandardButton which) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QPushButton* button = buttons ? buttons->button(which) : nullptr;
    EXPECT_TRUE(button && button->isEnabled()) << which;
    if (button && button->isEnabled())
        QTest::mouseClick(button, Qt::LeftButton);
    else
        dialog->close();
}

std::string Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath().toStdString(); }

class RealDialogsTest : public SettingsFileTest {
protected:
    void SetUp() override {
        SettingsFileTest::SetUp();
        SetShell(nullptr);  // the real boxes and browser
        form_ = std::make_unique<TForm1>(options_);
        form_->show();
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }

    // Presses `button` in the active window, as a person does after closing a box.
    Box Press(QWidget* button) {
        form_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        Box box;
        const bool opened = WithModal([button] { QTest::mouseClick(button, Qt::LeftButton); },
                                      [&box](QWidget* modal) { box = ReadAndPressOk(modal); });
        EXPECT_TRUE(opened);
        return box;
    }

    static void Type(QWidget* field, const QString& text) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<TForm1> form_;
};

// The command's own messages have no icon, the default error handler's have the error icon;
// both have one OK button and the executable's name as their caption (this test executable is
// named after its file), and belong to the window.
TEST_F(RealDialogsTest, MessageBoxesOfTheCommandAndOfTheErrorHandler) {
    const QString caption = QStringLiteral("app_realdialogs_test");

    const Box refusal = Press(form_->SpeedButton1);  // no output folder yet
    EXPECT_EQ(refusal.text, "作成先フォルダが指定されていません");
    EXPECT_EQ(refusal.icon, QMessageBox::NoIcon);

    Type(form_->Edit5, "/nonexistent/out/");
    Type(form_->Edit4, "abc");
    const Box error = Press(form_->SpeedButton1);
    EXPECT_EQ(error.text, "'abc' は整数ではありません.");
    EXPECT_EQ(error.icon, QMessageBox::Critical);

    for (const Box& box : {refusal, error}) {
        SCOPED_TRACE(box.text.toStdString());
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.buttons.size(), 1);
        EXPECT_EQ(box.owner, form_.get());
    }
    EXPECT_EQ(refusal.buttons, error.buttons);
    EXPECT_FALSE(QFile::exists(path_));
}

// The browser opens at the home folder until a folder is confirmed, then at that folder; a
// cancelled browse, wherever it went, changes neither. A confirmed folder that is gone opens
// at the home folder again.
TEST_F(RealDialogsTest, FolderBrowserStartsAtHomeThenAtTheLastConfirmedFolder) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    for (const char* name : {"home", "chosen", "elsewhere"})
        ASSERT_TRUE(QDir(top.path()).mkdir(QString::fromUtf8(name)));
    const QString home = top.filePath("home");
    const QString chosen = top.filePath("chosen");
    const QString elsewhere = top.filePath("elsewhere");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));

    struct Step {
        const char* name;
        QString opensAt;
        QString goTo;  // the folder the user moves to before answering
        bool confirm;
        QString field;  // Edit5 afterwards
    };
    const Step steps[] = {
        {"first browse, cancelled elsewhere", home, elsewhere, false, ""},
        {"after a cancel", home, chosen, true, chosen + "/"},
        {"after a confirm, cancelled elsewhere", chosen, elsewhere, false, chosen + "/"},
        {"after a cancel that followed a confirm", chosen, chosen, true, chosen + "/"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QString opened;
        const bool shown =
            WithModal([this] { QTest::mouseClick(form_->SpeedButton2, Qt::LeftButton); },
                      [&](QWidget* modal) {
                          auto* dialog = qobject_cast<QFileDialog*>(modal);
                          if (!dialog) {
                              modal->close();
                              return;
                          }
                          EXPECT_EQ(dialog->parentWidget(), form_.get());
                          EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
                          opened = dialog->directory().absolutePath();
                          dialog->setDirectory(step.goTo);
                          PressDialogButton(dialog, step.confirm ? QDialogButtonBox::Open : QDialogButtonBox::Cancel);
                      });
        ASSERT_TRUE(shown);
        EXPECT_EQ(Canonical(opened), Canonical(step.opensAt));
        EXPECT_EQ(form_->Edit5->Text(), step.field);
    }

    ASSERT_TRUE(QDir(chosen).removeRecursively());
    QString opened;
    ASSERT_TRUE(WithModal([this] { QTest::mouseClick(form_->SpeedButton2, Qt::LeftButton); },
                          [&opened](QWidget* modal) {
                              if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                                  opened = dialog->directory().absolutePath();
                              modal->close();
                          }));
    EXPECT_EQ(Canonical(opened), Canonical(home));
    EXPECT_EQ(form_->Edit5->Text(), chosen + "/");
    qputenv("HOME", oldHome);
}

}  // namespace
