#include "process/heapreuse.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A sanitizer's allocator replaces the C library's (GCC names it with a macro, clang with a
// feature test).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KAVRINO_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KAVRINO_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(__GLIBC__) && !defined(KAVRINO_SANITIZER_ALLOCATOR)
#define KAVRINO_TUNE_GLIBC_HEAP 1
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace {

#if KAVRINO_TUNE_GLIBC_HEAP
std::atomic<HeapReuse> state{HeapReuse::Off};

// The C library's own values (mallopt(3)), put back when a window's run ends.
constexpr int kDefaultMmapMax = 65536;
constexpr int kDefaultThreshold = 128 * 1024;

// The heaps (arenas) the allocator has made so far: the main one, and one more for each thread
// that found it busy before the arena limit was set. malloc_info is the one interface that lists
// them all.
int HeapCount() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (report == nullptr) return -1;
    const bool written = malloc_info(0, report) == 0;
    std::fclose(report);
    int heaps = written ? 0 : -1;
    for (const char* at = written ? std::strstr(text, "<heap nr=") : nullptr; at != nullptr;
         at = std::strstr(at + 1, "<heap nr="))
        ++heaps;
    std::free(text);
    return heaps;
}
#endif

}  // namespace

HeapReuse HeapReuseState() {
#if KAVRINO_TUNE_GLIBC_HEAP
    return state.load();
#else
    return HeapReuse::Unavailable;
#endif
}

HeapReuse ShareOneHeap() {
#if KAVRINO_TUNE_GLIBC_HEAP
    const HeapReuse now = state.load();
    if (now == HeapReuse::OneHeap || now == HeapReuse::Active) return now;
    // The limit keeps later threads out of heaps of their own; one that has made its own
    // already keeps it, and the precondition is lost for good.
    if (HeapCount() != 1) {
        state = HeapReuse::SeveralHeaps;
        return HeapReuse::SeveralHeaps;
    }
    mallopt(M_ARENA_MAX, 1);
    state = HeapReuse::OneHeap;
    return HeapReuse::OneHeap;
#else
    return HeapReuse::Unavailable;
#endif
}

HeapReuse KeepFreedMemoryForReuse(std::size_t reserveBytes) {
#if KAVRINO_TUNE_GLIBC_HEAP
    if (state.load() == HeapReuse::Active) return HeapReuse::Active;
    if (ShareOneHeap() != HeapReuse::OneHeap) return state.load();
    // Buffers larger than the mapping threshold would each be mapped and unmapped on their own,
    // and the heap's free top would go back to the kernel at every free.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    state = HeapReuse::Active;
    if (reserveBytes == 0) return HeapReuse::Active;
    // The heap is grown once and freed again, so it stays as the free top where the next
    // large buffers are carved. A first touch of a 2 MiB page costs one fault instead of 512;
    // the advice is a hint, and the kernel may ignore it.
    void* block = std::malloc(reserveBytes);
    if (block == nullptr) return HeapReuse::Active;
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (at + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (at + reserveBytes) & ~(kLargePage - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(block);
    return HeapReuse::Active;
#else
    (void)reserveBytes;
    return HeapReuse::Unavailable;
#endif
}

bool ReturnFreedMemory() {
#if KAVRINO_TUNE_GLIBC_HEAP
    if (state.load() != HeapReuse::Active) return false;
    // The defaults again, the threshold fixed at its starting value: setting any of these turns
    // off the C library's own adjustment of it for good.
    mallopt(M_MMAP_MAX, kDefaultMmapMax);
    mallopt(M_MMAP_THRESHOLD, kDefaultThreshold);
    mallopt(M_TRIM_THRESHOLD, kDefaultThreshold);
    state = HeapReuse::OneHeap;
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}
