/*
 * Hands work to one thread through a single slot guarded by mutex_. Post and Cancel change the
 * slot and raise the running work's flag; Loop empties the slot and runs the work unlocked.
 */
#include "sources/decodeworker.h"

DecodeWorker::DecodeWorker() : thread_([this] { Loop(); }) {}

DecodeWorker::~DecodeWorker() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        waiting_ = nullptr;
        if (runningStop_) runningStop_->store(true);
    }
    wake_.notify_one();
    thread_.join();
}

void DecodeWorker::Post(Work work) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = std::move(work);
        if (runningStop_) runningStop_->store(true);
    }
    wake_.notify_one();
}

void DecodeWorker::Cancel() {
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_ = nullptr;
    if (runningStop_) runningStop_->store(true);
}

void DecodeWorker::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The predicate also catches a Post made before this thread first waits, when its notify
        // reaches nobody.
        wake_.wait(lock, [this] { return quit_ || waiting_; });
        if (quit_) return;
        Work work = std::move(waiting_);
        // A moved-from std::function may still hold something, so it is cleared explicitly.
        waiting_ = nullptr;
        auto stop = std::make_shared<std::atomic<bool>>(false);
        runningStop_ = stop;
        lock.unlock();
        work(*stop);
        work = nullptr;  // what the work holds goes on this thread, outside the lock
        lock.lock();
        runningStop_.reset();
    }
}
