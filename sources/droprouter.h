#pragma once
// Makes a whole window one drop target for files: items dropped on the window or on any of
// its child controls, present or added later, reach one callback as full paths in the order
// the drag lists them. The controls' own drop handling never sees such a drag, so an edit
// field does not paste a file name and the grid does not start its own drag logic.

#include <QObject>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QDropEvent;
class QWidget;

class TDropRouter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const std::vector<std::string>& paths)>;

    // Owned by `window`; lets the window accept drops and routes them to `handler`.
    TDropRouter(QWidget* window, Handler handler);
    ~TDropRouter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Covers(QObject* watched) const;
    static bool AcceptCopy(QDropEvent* event);
    void Deliver();

    QWidget* window_;
    Handler handler_;
    // Drops waiting for the handler, oldest first.
    std::deque<std::vector<std::string>> pending_;
    bool delivering_ = false;
};
