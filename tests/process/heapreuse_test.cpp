#include "process/heapreuse.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// As in process/heapreuse.cpp: GCC names a sanitizer with a macro, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

constexpr std::size_t kMiB = std::size_t{1} << 20;
// The size of a progressive photo's coefficient buffer, far above the C library's default
// mapping threshold.
constexpr std::size_t kPhotoBuffer = 90 * kMiB;

// Allocates, touches and frees one photo-sized buffer on a thread of its own, as a worker
// would.
void UsePhotoBufferOnAWorker() {
    std::thread worker([] {
        void* block = std::malloc(kPhotoBuffer);
        if (block == nullptr) std::abort();
        std::memset(block, 1, kPhotoBuffer);
        std::free(block);
    });
    worker.join();
}

// The checks run in a child process, since the heap's settings are the whole process's;
// the child exits with 0 when every check held and prints the first one that failed.
int Check(bool held, const char* what) {
    if (!held) std::fprintf(stderr, "failed: %s\n", what);
    return held ? 0 : 1;
}

void FreedBufferIsKeptAndReused() {
    KeepFreedMemoryForReuse(64 * kMiB);
    UsePhotoBufferOnAWorker();
    const struct mallinfo2 first = mallinfo2();
    if (int failed = Check(first.hblkhd == 0, "the buffer was mapped on its own"); failed) _exit(failed);
    // mallinfo2 describes the main arena: the worker's buffer came from it.
    if (int failed = Check(first.fordblks >= kPhotoBuffer, "the freed buffer was given back"); failed) _exit(failed);
    UsePhotoBufferOnAWorker();
    const struct mallinfo2 second = mallinfo2();
    if (int failed = Check(second.arena == first.arena, "the second buffer did not reuse the first"); failed)
        _exit(failed);
    _exit(Check(ReturnFreedMemory(), "the freed memory was not returned"));
}

void DefaultHeapMapsTheBuffer() {
    void* block = std::malloc(kPhotoBuffer);
    if (block == nullptr) std::abort();
    const struct mallinfo2 info = mallinfo2();
    std::free(block);
    _exit(Check(info.hblkhd >= kPhotoBuffer, "the default heap did not map the buffer"));
}

class HeapReuse : public ::testing::Test {
protected:
    void SetUp() override {
        if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
    }
};

// Without the settings, the C library maps such a buffer on its own and unmaps it on free:
// what makes every photo fault its pages in again.
TEST_F(HeapReuse, DefaultHeapMapsAPhotoBufferOnItsOwn) {
    EXPECT_EXIT(DefaultHeapMapsTheBuffer(), ::testing::ExitedWithCode(0), "");
}

TEST_F(HeapReuse, FreedPhotoBufferIsKeptForTheNextPhotoAndReturnedOnRequest) {
    EXPECT_EXIT(FreedBufferIsKeptAndReused(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
