// Drives the installed kavrino's own window from inside its process, as a user would: loaded
// with LD_PRELOAD by installed_run.sh, it waits for the application object, then drops the
// photos onto the window, types into the fields, ticks automatic numbering, presses 作成,
// answers each message box with its OK button and leaves with 終了. Nothing in the installed
// program knows about it.
//
// Driven by the environment (test use only):
//   KAVRINO_DRIVE_SOURCES  photos to drop, separated by ":"
//   KAVRINO_DRIVE_FOLDER   text to type into the output-folder field
//   KAVRINO_DRIVE_PREFIX   text to type into the prefix field; unset leaves what start-up read
//   KAVRINO_DRIVE_REPORT   file that receives what the window showed, one "name=value" a line
//   KAVRINO_DRIVE_PICTURE  optional PNG of the window just before 作成 is pressed
//   KAVRINO_DRIVE_SIZE     optional "WxH" to type into the size fields (bench/run uses it)
//   KAVRINO_DRIVE_QUALITY  optional quality to type into its field
//
// The report's create-seconds is the time from the press of 作成 to the first message box
// of the run, which on a run without failures is its closing message.
//
// The drop and typing helpers follow tests/batch/batch_support.cpp (DropFiles, TypeInto,
// Click); this library cannot link that gtest-based support code into another program.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>

#include "app/form1.h"

namespace {

QString Env(const char* name) { return QString::fromLocal8Bit(std::getenv(name) ? std::getenv(name) : ""); }

class Report {
public:
    Report() : file_(Env("KAVRINO_DRIVE_REPORT")) { file_.open(QIODevice::WriteOnly | QIODevice::Truncate); }
    void Line(const QString& name, const QString& value) {
        file_.write((name + QLatin1Char('=') + value + QLatin1Char('\n')).toUtf8());
        file_.flush();
    }

private:
    QFile file_;
};

void Drop(QWidget* target, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    const QPoint at(3, 3);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QCoreApplication::processEvents();
}

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center()); }

void TypeInto(QWidget* field, const QString& text) {
    QTest::keyClick(field, Qt::Key_End);
    for (int i = 0; i < 200; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The program's one main window; TForm1 is only named, its members reached through the header
// the program was built with.
TForm1* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("TForm1") && widget->isVisible()) return static_cast<TForm1*>(widget);
    return nullptr;
}

void Drive() {
    Report report;
    TForm1* form = MainWindow();
    if (!form) {
        report.Line("failure", "no main window");
        QCoreApplication::exit(3);
        return;
    }
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form)) report.Line("failure", "the window did not become active");
    report.Line("prefix-at-start", form->Edit3->text());
    report.Line("folder-at-start", form->Edit5->text());
    report.Line("number-at-start", form->StaticText2->text());

    // Every box the run shows is read and closed with its own OK button; the check is
    // frequent so that the run's time ends within a few milliseconds of its first box.
    QElapsedTimer run;
    bool timed = false;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        if (run.isValid() && !timed) {
            report.Line("create-seconds", QString::number(static_cast<double>(run.nsecsElapsed()) / 1e9, 'f', 3));
            timed = true;
        }
        report.Line(box->icon() == QMessageBox::Critical ? "error" : "message", box->text());
        Click(box->button(QMessageBox::Ok));
    });
    boxes.start(2);

    Drop(form, Env("KAVRINO_DRIVE_SOURCES").split(QLatin1Char(':'), Qt::SkipEmptyParts));
    report.Line("listed", QString::number(form->GridRows - 1));
    TypeInto(form->Edit5, Env("KAVRINO_DRIVE_FOLDER"));
    if (std::getenv("KAVRINO_DRIVE_PREFIX")) TypeInto(form->Edit3, Env("KAVRINO_DRIVE_PREFIX"));
    if (!form->CheckBox1->isChecked()) Click(form->CheckBox1);
    if (const QStringList size = Env("KAVRINO_DRIVE_SIZE").split(QLatin1Char('x')); size.size() == 2) {
        TypeInto(form->SpinEdit2, size[0]);
        TypeInto(form->SpinEdit3, size[1]);
    }
    if (const QString quality = Env("KAVRINO_DRIVE_QUALITY"); !quality.isEmpty()) TypeInto(form->SpinEdit1, quality);
    // What the fields hold after typing, as the window shows it (the ratio lock may change one).
    report.Line("size", form->SpinEdit2->text() + QLatin1Char('x') + form->SpinEdit3->text());
    report.Line("quality", form->SpinEdit1->text());
    report.Line("name-preview", form->Label10->text());
    if (const QString picture = Env("KAVRINO_DRIVE_PICTURE"); !picture.isEmpty()) form->grab().save(picture);
    run.start();
    Click(form->SpeedButton1);
    boxes.stop();
    report.Line("next-number-after", QString::number(form->NextAutoNo));
    report.Line("listed-after", QString::number(form->GridRows - 1));
    Click(form->SpeedButton4);
}

void Start() { QTimer::singleShot(0, Drive); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
