// Drops photos onto kavrino's own window from inside its process, for bench/drops: loaded with
// LD_PRELOAD, it drops the files of KAVRINO_DROP_FILES (one path a line) in drops of
// KAVRINO_DROP_BATCH files, through the same events a drag delivers (as tests/support/dragdrop.cpp
// does), runs the drop's handling to its end, waits for the preview's picture (or its failure
// box, which it closes), and writes one line per drop to KAVRINO_DROP_REPORT: the drop's seconds
// (drop to handled) and the CPU seconds its thread spent on it, bytes read by the process during
// the drop and until the preview was drawn (/proc/self/io rchar and read_bytes), and the new
// files' bytes. With KAVRINO_DROP_PAINT_GAPS=1
// the window is kept asking for repaints throughout, and the line also gives the longest time
// between two paints, idle and from the drop until the preview is ready. With
// KAVRINO_DROP_COLD=1 the page cache is dropped before the last drop (needs root). With
// KAVRINO_DROP_PICTURE set, the screen is saved there as a PNG at the end.

#include <sys/resource.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidgetItem>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/form1.h"

namespace {

QString Env(const char* name) { return QString::fromLocal8Bit(std::getenv(name) ? std::getenv(name) : ""); }

// The process's read counters: bytes through read() and bytes fetched from storage.
struct ReadCounters {
    unsigned long long rchar = 0, readBytes = 0;
};

// CPU seconds the window's thread has used: unlike wall time, not stretched by other programs.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

ReadCounters Counters() {
    ReadCounters c;
    std::ifstream io("/proc/self/io");
    std::string key;
    unsigned long long value;
    while (io >> key >> value) {
        if (key == "rchar:") c.rchar = value;
        if (key == "read_bytes:") c.readBytes = value;
    }
    return c;
}

// Keeps the preview asking to be repainted, as if something kept uncovering it, and records the
// longest time between two of its paints: the longest the window stayed unpainted there. The
// preview is the part that once decoded while painting; the window's own update() does not
// repaint it. Idle, the gap is how often Qt repaints at all.
class PaintGaps : public QObject {
public:
    explicit PaintGaps(QWidget* preview) : preview_(preview) {
        preview_->installEventFilter(this);
        // Not a 0 ms timer: one that fires at every pass starves the repaints it asks for.
        QObject::connect(&poke_, &QTimer::timeout, preview_, [this] { preview_->update(); });
    }
    // Starts a measurement: the gap from now to the next paint counts, and every one after.
    void Start() {
        longest_ = 0;
        since_.start();
        poke_.start(1);
    }
    // Ends it; returns the longest gap in seconds.
    double Stop() {
        poke_.stop();
        return static_cast<double>(std::max(longest_, since_.nsecsElapsed())) / 1e9;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && since_.isValid()) {
            longest_ = std::max(longest_, since_.nsecsElapsed());
            since_.start();
        }
        return false;
    }

private:
    QWidget* preview_;
    QTimer poke_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

void Drive() {
    TForm1* form = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("TForm1")) form = static_cast<TForm1*>(widget);
    QFile report(Env("KAVRINO_DROP_REPORT"));
    report.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QStringList files;
    {
        QFile list(Env("KAVRINO_DROP_FILES"));
        list.open(QIODevice::ReadOnly);
        files = QString::fromLocal8Bit(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    const int batch = std::max(1, Env("KAVRINO_DROP_BATCH").toInt());
    const bool watchPaints = Env("KAVRINO_DROP_PAINT_GAPS") == "1";
    if (!form || !QTest::qWaitForWindowExposed(form)) return QCoreApplication::exit(3);

    // Message boxes (a failed decode's) are closed with their OK button; their texts are counted.
    int boxes = 0;
    bool boxShown = false;
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        ++boxes;
        boxShown = true;
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
    });
    boxCloser.start(5);

    PaintGaps gaps(form->Image1);
    double idleGap = 0;
    if (watchPaints) {
        gaps.Start();
        QTest::qWait(300);
        idleGap = gaps.Stop();
    }

    for (int first = 0; first < files.size(); first += batch) {
        const QStringList dropped = files.mid(first, batch);
        const bool last = first + batch >= files.size();
        if (last && Env("KAVRINO_DROP_COLD") == "1") {
            ::sync();
            std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
        }
        qint64 newBytes = 0;
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : dropped) {
            urls.append(QUrl::fromLocalFile(path));
            newBytes += QFileInfo(path).size();
        }
        mime.setUrls(urls);
        // Any picture shown from here on is the new last file's: older decodes are dropped.
        // (By name: the program exports nothing, so only Qt's own functions and TForm1's fields
        // and inline members are reached from here.)
        QSignalSpy pictures(form->Image1, SIGNAL(PictureChanged()));
        boxShown = false;
        const int listedBefore = form->GridRows - 1;
        if (watchPaints) gaps.Start();
        const ReadCounters before = Counters();
        const double cpuBefore = ThreadCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const QPoint at(3, 3);
        const Qt::DropActions actions = Qt::CopyAction;
        QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &enter);
        QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &move);
        QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &drop);
        // The window takes the drop at once and handles it from a queued call (so the dragging
        // program is not held); running the queued calls here runs the handler to its end.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        const double dropSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const double dropCpuSeconds = ThreadCpuSeconds() - cpuBefore;
        const ReadCounters handled = Counters();
        // The grid's cells by model row and column: the grid's own row 0 is its fixed header and
        // its column 0 the row numbers, so the last row's height is at (GridRows - 2, 1).
        const QTableWidgetItem* lastHeight =
            form->StringGrid1->item(form->GridRows - 1 - form->StringGrid1->FixedRows(), 1);
        const bool sized = lastHeight && !lastHeight->text().isEmpty();
        const int listed = form->GridRows - 1;
        // The preview decodes the last file once the drop is handled; its picture (or the failure
        // box) ends the wait.
        QElapsedTimer waited;
        waited.start();
        while (pictures.isEmpty() && !boxShown && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const bool ready = !pictures.isEmpty() || boxShown;
        const double previewSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const ReadCounters shown = Counters();
        const double longestGap = watchPaints ? gaps.Stop() : 0;
        report.write(QStringLiteral("drop=%1 files=%2 listed=%3 new-bytes=%4 drop-seconds=%5 drop-rchar=%6 "
                                    "drop-read-bytes=%7 until-preview-rchar=%8 until-preview-read-bytes=%9 "
                                    "preview-seconds=%10 boxes=%11 drop-cpu-seconds=%12%13%14%15\n")
                         .arg(first / batch + 1)
                         .arg(dropped.size())
                         .arg(listed)
                         .arg(newBytes)
                         .arg(dropSeconds, 0, 'f', 3)
                         .arg(handled.rchar - before.rchar)
                         .arg(handled.readBytes - before.readBytes)
                         .arg(shown.rchar - before.rchar)
                         .arg(shown.readBytes - before.readBytes)
                         .arg(previewSeconds, 0, 'f', 3)
                         .arg(boxes)
                         .arg(dropCpuSeconds, 0, 'f', 3)
                         .arg(watchPaints ? QStringLiteral(" idle-paint-gap=%1 longest-paint-gap=%2")
                                                .arg(idleGap, 0, 'f', 3)
                                                .arg(longestGap, 0, 'f', 3)
                                          : QString())
                         .arg(listed == listedBefore + dropped.size() && sized ? "" : " not-listed")
                         .arg(ready ? "" : " preview-not-ready")
                         .toUtf8());
        report.flush();
    }
    // What the screen shows once the last picture is drawn, taken from the display as a person
    // would see it (scripts and reviews; the benchmark does not ask for it).
    if (const QString picture = Env("KAVRINO_DROP_PICTURE"); !picture.isEmpty()) {
        QTest::qWait(200);
        form->screen()->grabWindow(0).save(picture);
    }
    QCoreApplication::exit(0);
}

// From a timer, not a posted call: calls posted while a posted call runs would wait for it to end.
void Start() { QTimer::singleShot(50, Drive); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
