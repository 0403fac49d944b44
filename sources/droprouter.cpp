#include "sources/droprouter.h"

#include <QApplication>
#include <QDropEvent>
#include <QMetaObject>
#include <QWidget>

#include "sources/droppaths.h"

TDropRouter::TDropRouter(QWidget* window, Handler handler)
    : QObject(window), window_(window), handler_(std::move(handler)) {
    // Qt hands a drag to the deepest control under the cursor that accepts drops, else to the
    // window; every one of them lies inside the window, so one application-wide filter sees
    // all of them first, before any control's own filters and handlers, including controls
    // created later.
    window_->setAcceptDrops(true);
    qApp->installEventFilter(this);
}

TDropRouter::~TDropRouter() {
    if (qApp) qApp->removeEventFilter(this);
}

bool TDropRouter::Covers(QObject* watched) const {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    return widget == window_ || window_->isAncestorOf(widget);
}

// Files are only ever copied from: a move accepted here would let the source delete them.
bool TDropRouter::AcceptCopy(QDropEvent* event) {
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
    } else if (event->possibleActions() & Qt::LinkAction) {
        event->setDropAction(Qt::LinkAction);
    } else {
        event->ignore();
        return false;
    }
    event->accept();
    return true;
}

bool TDropRouter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            break;
        default:
            return false;
    }
    if (!Covers(watched)) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    // A drag without local files (text moved between fields, web links) stays the controls'.
    if (!drop->mimeData() || !HasLocalPaths(*drop->mimeData())) return false;
    if (!AcceptCopy(drop)) return true;
    if (event->type() == QEvent::Drop) {
        pending_.push_back(LocalPathsFromMime(*drop->mimeData()));
        // The drop completes first, so the dragging program is not held while the handler
        // shows its message boxes; the handler then runs from the event loop.
        QMetaObject::invokeMethod(this, &TDropRouter::Deliver, Qt::QueuedConnection);
    }
    return true;
}

void TDropRouter::Deliver() {
    // A drop that arrives while a message box of an earlier one is open waits for it to end:
    // each drop is handled completely before the next.
    if (delivering_) return;
    delivering_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{delivering_};
    while (!pending_.empty()) {
        std::vector<std::string> paths = std::move(pending_.front());
        pending_.pop_front();
        handler_(paths);
    }
}
