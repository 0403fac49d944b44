/*
 * Blocks the termination signals in the calling thread and leaves them to a detached thread, which
 * waits for one, runs the farewell under a shared mutex and exits.
 */
#include "process/interruptguard.h"

#include <csignal>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>

#include "files/pendingfiles.h"

namespace {

sigset_t InterruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

InterruptGuard::InterruptGuard(std::function<void()> farewell) : farewell_(std::make_shared<Farewell>()) {
    farewell_->run = std::move(farewell);
    const sigset_t set = InterruptSignals();
    sigset_t old;
    // Must precede the thread's start: the thread inherits this mask, and sigwait needs its
    // signals blocked.
    pthread_sigmask(SIG_BLOCK, &set, &old);
    try {
        // The captured shared_ptr keeps the mutex and callback alive after the guard is gone.
        std::thread([set, shared = farewell_] {
            int number = 0;
            while (sigwait(&set, &number) != 0) {}
            {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                if (shared->run) shared->run();
            }
            // SIGINT, number 2, gives status 130.
            PendingFiles::Instance().RemoveAllAndExit(128 + number);
        }).detach();  // ends with the process
    } catch (const std::system_error&) {
        // No thread to be had: the signals keep their usual effect.
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
}

InterruptGuard::~InterruptGuard() {
    // Waits for a farewell already running, so what it uses outlives it.
    const std::lock_guard<std::mutex> lock(farewell_->mutex);
    farewell_->run = nullptr;
}
