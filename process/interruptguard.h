#pragma once

#include <string>

// While it lives, SIGINT, SIGTERM and SIGHUP no longer end the program where it stands: a
// thread of its own takes them, removes the temporary files of the outputs being written
// (files/pendingfiles.h) and ends the program with status 128 + the signal. Every output is
// then either its old file or the new one, whole. Made in main before any other thread, so that
// every later thread inherits the blocked signals.
class InterruptGuard {
public:
    // farewell, when not empty, is written to standard error as the program ends by a signal,
    // before the files go: a line end, say, that finishes a progress line drawn there.
    explicit InterruptGuard(std::string farewell = {});
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};
