// The heap policy in forked children, since the heap's settings are the whole process's: the
// C library's default, kavrino-batch's run (no other thread yet), the window's run (one heap
// shared at start, the toolkit's threads allocating before the run) and a thread that took a
// heap of its own first.
#include "process/heapreuse.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

#include "tests/support/processes.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
// The size of a progressive photo's coefficient buffer, far above the C library's default
// mapping threshold.
constexpr std::size_t kPhotoBuffer = 90 * kMiB;

// Allocates and touches one photo-sized buffer on a thread of its own, as a worker would, and
// frees it; returns the bytes mapped on their own while the worker held it.
std::size_t UsePhotoBufferOnAWorker() {
    std::size_t mapped = 0;
    std::thread worker([&mapped] {
        void* block = std::malloc(kPhotoBuffer);
        if (block == nullptr) std::abort();
        std::memset(block, 1, kPhotoBuffer);
        mapped = mallinfo2().hblkhd;
        std::free(block);
    });
    worker.join();
    return mapped;
}

// A thread that has taken some memory and stays, as the toolkit's threads do while the window
// lives (a thread that ended would leave its heap free for the next one).
class LivingThread {
public:
    LivingThread() {
        std::promise<void> started;
        thread_ = std::thread([this, &started] {
            void* some = std::malloc(64);
            std::memset(some, 1, 64);
            started.set_value();
            end_.get_future().wait();
            std::free(some);
        });
        started.get_future().wait();
    }
    ~LivingThread() {
        end_.set_value();
        thread_.join();
    }

private:
    std::promise<void> end_;
    std::thread thread_;
};

struct Case {
    const char* name;
    bool shareAtStart;      // ShareOneHeap at the top of main, as the window does
    bool allocatingThread;  // a thread that allocates and stays, made after that
    bool runStarts;         // KeepFreedMemoryForReuse, as each run does when it starts
    HeapReuse during;       // the state while the run lasts
};

// The checks of one case, in the child; returns 0 when every one held and prints the first one
// that failed.
int Check(bool held, const char* what) {
    if (!held) std::fprintf(stderr, "failed: %s\n", what);
    return held ? 0 : 1;
}

int RunCase(const Case& c) {
    if (c.shareAtStart && ShareOneHeap() != HeapReuse::OneHeap) return Check(false, "one heap was not shared at start");
    std::optional<LivingThread> toolkit;
    if (c.allocatingThread) toolkit.emplace();
    if (c.runStarts && KeepFreedMemoryForReuse(64 * kMiB) != c.during)
        return Check(false, "the run's start gave another state");
    if (int failed = Check(HeapReuseState() == c.during, "the state is another")) return failed;

    const std::size_t mapped = UsePhotoBufferOnAWorker();
    if (c.during != HeapReuse::Active) {
        // The defaults: such a buffer is mapped on its own and unmapped on free, which is what
        // makes every photo fault its pages in again.
        if (int failed = Check(mapped >= kPhotoBuffer, "the buffer was not mapped on its own")) return failed;
        return Check(!ReturnFreedMemory(), "memory was returned with nothing kept");
    }
    // mallinfo2 describes the main heap: the worker's buffer came from it and stays there.
    const struct mallinfo2 first = mallinfo2();
    if (int failed = Check(mapped == 0, "the buffer was mapped on its own")) return failed;
    if (int failed = Check(first.fordblks >= kPhotoBuffer, "the freed buffer was given back")) return failed;
    (void)UsePhotoBufferOnAWorker();
    if (int failed = Check(mallinfo2().arena == first.arena, "the second buffer did not reuse the first"))
        return failed;

    // The window's run ends: the memory goes back, and later buffers are mapped on their own again.
    if (int failed = Check(ReturnFreedMemory(), "the freed memory was not returned")) return failed;
    if (int failed = Check(HeapReuseState() == HeapReuse::OneHeap, "the heap is no longer shared")) return failed;
    const bool shrank = mallinfo2().arena + kPhotoBuffer <= first.arena;
#if defined(__x86_64__) || defined(__i386__)
    if (int failed = Check(shrank, "the heap did not shrink")) return failed;
#endif
    // Under qemu-user (where the 64-bit ARM tests run) the heap never shrinks: the C library's
    // answer above says the pages went back in place, and the heap's kept top serves the next
    // buffer, so only a heap that shrank shows the mapping again.
    if (!shrank) return 0;
    return Check(UsePhotoBufferOnAWorker() >= kPhotoBuffer, "after the run a buffer was not mapped on its own");
}

TEST(HeapReuse, KeptWhileARunLastsOnlyInOneSharedHeap) {
    if (HeapReuseState() == HeapReuse::Unavailable)
        GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
    const Case cases[] = {
        {"nothing applied: the C library's defaults", false, false, false, HeapReuse::Off},
        {"kavrino-batch: kept from the run's start, before any other thread", false, false, true, HeapReuse::Active},
        {"the window: one heap shared at start, a toolkit thread allocating before the run", true, true, true,
         HeapReuse::Active},
        {"a thread took a heap of its own first: the defaults stay, and the state says why", false, true, true,
         HeapReuse::SeveralHeaps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildEnd end = RunInChild([&c] { return RunCase(c); });
        EXPECT_TRUE(end.exited && end.code == 0) << end.Describe();
    }
}

}  // namespace
