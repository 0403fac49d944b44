#pragma once
// One worker thread for work that only its latest request is wanted for (the preview's
// decoding): a new request replaces one still waiting and tells the one running to stop. It
// knows nothing of pictures or widgets, so it is tested with fake work.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class DecodeWorker {
public:
    // Runs on the worker thread; `stop` turns true when the work is no longer wanted (a newer
    // request, Cancel, or the worker's end), and the work should then end soon.
    using Work = std::function<void(const std::atomic<bool>& stop)>;

    DecodeWorker();
    // Stops the running work, drops the waiting one and waits for the thread to end: after it,
    // no work runs.
    ~DecodeWorker();
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    // Queues `work` in place of any still waiting, and tells the running work to stop.
    void Post(Work work);
    // Drops the waiting work and tells the running one to stop.
    void Cancel();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    Work waiting_;
    std::shared_ptr<std::atomic<bool>> runningStop_;
    bool quit_ = false;
    std::thread thread_;  // last: starts once everything above exists
};
