/*
 * Simulates dragging files or URLs onto a widget by sending it Qt's drag events directly.
 * FilesMime turns paths into URLs for UrlsMime, and DropFiles passes that data through Drag. Drag
 * delivers synchronously and leaves the event loop alone; DropFiles runs it afterwards.
 */
#include "tests/support/dragdrop.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QUrl>
#include <QWidget>

// Each later event is sent even if an earlier one was refused, so the result shows the answer to
// each stage separately.
DragResult Drag(QWidget* target, const QMimeData& mime, Qt::DropActions actions) {
    DragResult result;
    const QPoint at(3, 3);
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    result.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    result.moveAccepted = move.isAccepted();
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    result.dropAccepted = drop.isAccepted();
    // Read after delivery, because the handler may have changed the action.
    result.dropAction = drop.dropAction();
    return result;
}

std::unique_ptr<QMimeData> UrlsMime(const QList<QByteArray>& encodedUrls) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    QString text;
    for (const QByteArray& encoded : encodedUrls) {
        urls.append(QUrl::fromEncoded(encoded));
        // Percent-encoded URLs are plain ASCII, so Latin-1 loses nothing.
        text += QString::fromLatin1(encoded) + QLatin1Char('\n');
    }
    mime->setUrls(urls);
    mime->setText(text);
    return mime;
}

std::unique_ptr<QMimeData> FilesMime(const std::vector<std::string>& paths) {
    QList<QByteArray> urls;
    for (const std::string& path : paths)
        urls.append("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
    return UrlsMime(urls);
}

bool DropFiles(QWidget* target, const std::vector<std::string>& paths) {
    const auto mime = FilesMime(paths);
    const DragResult result = Drag(target, *mime);
    QCoreApplication::processEvents();
    // A refused move does not count against the result.
    return result.enterAccepted && result.dropAccepted;
}
