#pragma once
// While a handler works through a long job (a batch run, a drop over many files), keeps the
// window painted without taking any input, so that it never looks hung: paint events and the
// program's own queued calls go through, while keys, clicks and drags wait for the handler to
// end (drags are refused, as the platform does not count them as input). The handler itself
// still does not return to the message loop before its job is done.

#include <QElapsedTimer>
#include <QObject>

class BusyPainting : public QObject {
public:
    BusyPainting();
    ~BusyPainting() override;
    BusyPainting(const BusyPainting&) = delete;
    BusyPainting& operator=(const BusyPainting&) = delete;

    // Lets pending paint events through now.
    void PaintNow();
    // The same at the first call and then at most every 20 ms, for loops of many short steps.
    void PaintNowAndThen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QElapsedTimer sincePaint_;
};
