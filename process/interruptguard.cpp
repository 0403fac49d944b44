#include "process/interruptguard.h"

#include <csignal>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <unistd.h>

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

InterruptGuard::InterruptGuard(std::string farewell) {
    const sigset_t set = InterruptSignals();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    try {
        std::thread([set, farewell = std::move(farewell)] {
            int number = 0;
            while (sigwait(&set, &number) != 0) {}
            if (!farewell.empty()) (void)!::write(STDERR_FILENO, farewell.data(), farewell.size());
            PendingFiles::Instance().RemoveAllAndExit(128 + number);
        }).detach();  // ends with the process
    } catch (const std::system_error&) {
        // No thread to be had: the signals keep their usual effect.
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
}
