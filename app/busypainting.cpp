#include "app/busypainting.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

namespace {

// Often enough for the window to look alive, rarely enough to cost a long job nothing.
constexpr qint64 kPaintIntervalMs = 20;

}  // namespace

BusyPainting::BusyPainting() { QCoreApplication::instance()->installEventFilter(this); }

BusyPainting::~BusyPainting() { QCoreApplication::instance()->removeEventFilter(this); }

void BusyPainting::PaintNow() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sincePaint_.start();
}

void BusyPainting::PaintNowAndThen() {
    if (sincePaint_.isValid() && sincePaint_.elapsed() < kPaintIntervalMs) return;
    PaintNow();
}

// Drag-and-drop messages would be delivered while paint events go through (the platform does
// not count them as user input); a drop must not change the list under a running job.
bool BusyPainting::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return QObject::eventFilter(watched, event);
    }
}
