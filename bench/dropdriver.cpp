// Drops photos onto kavrino's own window from inside its process, for bench/drops: loaded with
// LD_PRELOAD, it drops the files of KAVRINO_DROP_FILES (one path a line) in drops of
// KAVRINO_DROP_BATCH files, waits after each for the preview, and writes one line per drop to
// KAVRINO_DROP_REPORT: the drop's seconds (drop to handled), bytes read by the process during
// the drop and until the preview was drawn (/proc/self/io rchar and read_bytes), the new files'
// bytes, and the seconds from the drop's end until a repaint asked for then was done. With
// KAVRINO_DROP_COLD=1 the page cache is dropped before the last drop (needs root).

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableWidgetItem>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/form1.h"

namespace {

QString Env(const char* name) { return QString::fromLocal8Bit(std::getenv(name) ? std::getenv(name) : ""); }

// The process's read counters: bytes through read() and bytes fetched from storage.
struct ReadCounters {
    unsigned long long rchar = 0, readBytes = 0;
};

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

// Asks `probe` to repaint and returns the seconds until it has painted.
double RepaintSeconds(QWidget* probe) {
    struct Watch : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted = true;
            return false;
        }
    } watch;
    probe->installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    probe->update();
    while (!watch.painted && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    probe->removeEventFilter(&watch);
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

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
    if (!form || !QTest::qWaitForWindowExposed(form)) return QCoreApplication::exit(3);
    for (int first = 0; form && first < files.size(); first += batch) {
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
        const QPoint at(3, 3);
        const Qt::DropActions actions = Qt::CopyAction;
        const ReadCounters before = Counters();
        QElapsedTimer timer;
        timer.start();
        QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &enter);
        QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &move);
        QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &drop);
        // The handler runs from the event loop once the drop has completed; the grid's last
        // row has its size once it is done.
        // (Only Qt's own functions and TForm1's fields are reached: the program exports nothing.)
        const auto sized = [&] {
            const QTableWidgetItem* item = form->StringGrid1->item(form->GridRows - 1, 2);
            return item && !item->text().isEmpty();
        };
        QSignalSpy pictures(form->Image1, SIGNAL(PictureChanged()));
        while (form->GridRows - 1 < first + dropped.size() || !sized())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double dropSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const ReadCounters handled = Counters();
        const double repaint = RepaintSeconds(form->Label8);
        const bool ready = !pictures.isEmpty() || pictures.wait(120000);
        const double previewSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const ReadCounters shown = Counters();
        report.write(QStringLiteral("drop=%1 files=%2 listed=%3 new-bytes=%4 drop-seconds=%5 drop-rchar=%6 "
                                    "drop-read-bytes=%7 until-preview-rchar=%8 until-preview-read-bytes=%9 "
                                    "repaint-seconds=%10 preview-seconds=%11%12\n")
                         .arg(first / batch + 1)
                         .arg(dropped.size())
                         .arg(form->GridRows - 1)
                         .arg(newBytes)
                         .arg(dropSeconds, 0, 'f', 3)
                         .arg(handled.rchar - before.rchar)
                         .arg(handled.readBytes - before.readBytes)
                         .arg(shown.rchar - before.rchar)
                         .arg(shown.readBytes - before.readBytes)
                         .arg(repaint, 0, 'f', 3)
                         .arg(previewSeconds, 0, 'f', 3)
                         .arg(ready ? "" : " preview-not-ready")
                         .toUtf8());
        report.flush();
    }
    QCoreApplication::exit(0);
}

// From a timer, not a posted call: calls posted while a posted call runs would wait for it to end.
void Start() { QTimer::singleShot(50, Drive); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
