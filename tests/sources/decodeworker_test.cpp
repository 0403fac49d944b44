// The preview's worker thread with fake work: only the latest request is wanted, a newer one
// stops the running work and replaces the waiting one, and the worker's end stops and waits.
#include "sources/decodeworker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Work items that wait until stopped or released, and a log of what they did.
class Journal {
public:
    DecodeWorker::Work Item(const std::string& name) {
        return [this, name](const std::atomic<bool>& stop) {
            Note(name + " started");
            std::unique_lock<std::mutex> lock(mutex_);
            while (!stop.load() && !released_)
                changed_.wait_for(lock, std::chrono::milliseconds(1));
            lines_.push_back(name + (stop.load() ? " stopped" : " done"));
            changed_.notify_all();
        };
    }
    void Release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool WaitFor(const std::string& line) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const std::string& l : lines_)
                if (l == line) return true;
            return false;
        });
    }
    std::vector<std::string> Lines() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    void Note(const std::string& line) {
        const std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::vector<std::string> lines_;
};

TEST(DecodeWorker, ANewerRequestStopsTheRunningOneAndReplacesTheWaitingOne) {
    Journal journal;
    {
        DecodeWorker worker;
        worker.Post(journal.Item("a"));
        ASSERT_TRUE(journal.WaitFor("a started"));
        // b is replaced by c before the worker takes it; a is told to stop.
        worker.Post(journal.Item("b"));
        worker.Post(journal.Item("c"));
        ASSERT_TRUE(journal.WaitFor("c started"));
        journal.Release();
        ASSERT_TRUE(journal.WaitFor("c done"));
    }
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"a started", "a stopped", "c started", "c done"}));
}

TEST(DecodeWorker, CancelStopsTheRunningWorkAndDropsTheWaitingOne) {
    Journal journal;
    DecodeWorker worker;
    worker.Post(journal.Item("a"));
    ASSERT_TRUE(journal.WaitFor("a started"));
    worker.Post(journal.Item("b"));
    worker.Cancel();
    ASSERT_TRUE(journal.WaitFor("a stopped"));
    worker.Post(journal.Item("c"));
    ASSERT_TRUE(journal.WaitFor("c started"));
    journal.Release();
    ASSERT_TRUE(journal.WaitFor("c done"));
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"a started", "a stopped", "c started", "c done"}));
}

// The worker's end tells the running work to stop and returns only once it has ended.
TEST(DecodeWorker, ItsEndStopsTheRunningWorkAndWaitsForIt) {
    Journal journal;
    {
        DecodeWorker worker;
        worker.Post(journal.Item("a"));
        ASSERT_TRUE(journal.WaitFor("a started"));
    }
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"a started", "a stopped"}));
}

}  // namespace
