#pragma once
// A preview decoder that a test holds: each decode waits at a gate until the test opens it, or
// until the decode is told to stop, and only then runs the decoder it wraps. The test sees which
// decodes started, which were stopped at the gate and which finished, and waits for them without
// running the event loop. Copies of Function() share one gate.

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GatedDecoder {
public:
    using Function = std::function<QImage(const std::string& path, int denominator, const std::atomic<bool>& stop)>;

    explicit GatedDecoder(Function inner);

    // The decoder to hand to the view (TPreviewImage's Decoder).
    Function Decoder() const;
    // Lets every waiting and later decode through, until Close.
    void Open();
    // Holds later decodes at the gate again.
    void Close();

    // Block the calling thread (no event loop) until a decode of `path` waits at the gate, has
    // been stopped there, or has finished; false after `timeoutMs`.
    bool WaitUntilWaiting(const std::string& path, int timeoutMs = 5000);
    bool WaitUntilStopped(const std::string& path, int timeoutMs = 5000);
    bool WaitUntilFinished(const std::string& path, int timeoutMs = 5000);

    // Whether a decode of `path` waits at the gate now (for waits that run the event loop).
    bool IsWaiting(const std::string& path) const;

    // Paths of the decodes that started, in order.
    std::vector<std::string> Started() const;

private:
    struct State {
        Function inner;
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::vector<std::string> started, waiting, stopped, finished;
    };
    bool WaitFor(const std::vector<std::string> State::*list, const std::string& path, int timeoutMs);

    std::shared_ptr<State> state_;
};
