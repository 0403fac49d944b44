#pragma once
// Drags delivered as Qt delivers them to the control under the cursor: enter, move, drop.

#include <QMimeData>
#include <memory>
#include <string>
#include <vector>

class QWidget;

struct DragResult {
    bool enterAccepted = false;
    bool moveAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

// Enter, move and drop of `mime` on `target`, near its top-left corner.
DragResult Drag(QWidget* target, const QMimeData& mime,
                Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);

// URLs (percent-encoded, as they travel) that also carry their text, as file managers offer
// them: a control left to its own drop handling would paste that text.
std::unique_ptr<QMimeData> UrlsMime(const QList<QByteArray>& encodedUrls);
// A drag of local files (their raw path bytes) offered the same way, as file:// URLs.
std::unique_ptr<QMimeData> FilesMime(const std::vector<std::string>& paths);

// Drags `paths` onto `target` and drops them there, then lets the event loop run the drop's
// handling. Returns whether the drop was accepted.
bool DropFiles(QWidget* target, const std::vector<std::string>& paths);
