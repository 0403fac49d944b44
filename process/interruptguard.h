#pragma once

#include <functional>
#include <memory>
#include <mutex>

// While it lives, SIGINT, SIGTERM and SIGHUP no longer end the program where it stands: a
// thread of its own takes them, removes the temporary files of the outputs being written
// (files/pendingfiles.h) and ends the program with status 128 + the signal. Every output is
// then either its old file or the new one, whole. Made in main before any other thread, so that
// every later thread inherits the blocked signals.
class InterruptGuard {
public:
    // farewell, when given, runs on the guard's thread as the program ends by a signal, before
    // the files go: it finishes a progress line drawn on standard error, say, and keeps the
    // program's other threads from drawing it again before the end. It never runs once the
    // guard is destroyed, so it may use what lives no longer than the guard.
    explicit InterruptGuard(std::function<void()> farewell = {});
    // The signals stay with the guard's thread to the end of the program; only farewell goes.
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct Farewell {
        std::mutex mutex;
        std::function<void()> run;
    };
    std::shared_ptr<Farewell> farewell_;
};
