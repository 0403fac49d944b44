#include "process/heapreuse.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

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

void KeepFreedMemoryForReuse(std::size_t reserveBytes) {
#if KAVRINO_TUNE_GLIBC_HEAP
    // One arena, grown with brk, whose top is never given back: the other arenas' heaps are
    // at most 64 MiB each, and buffers larger than the mapping threshold would each be mapped
    // and unmapped on their own.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    if (reserveBytes == 0) return;
    // The heap is grown once and freed again, so it stays as the free top where the next
    // large buffers are carved. A first touch of a 2 MiB page costs one fault instead of 512;
    // the advice is a hint, and the kernel may ignore it.
    void* block = std::malloc(reserveBytes);
    if (block == nullptr) return;
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (at + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (at + reserveBytes) & ~(kLargePage - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(block);
#else
    (void)reserveBytes;
#endif
}

bool ReturnFreedMemory() {
#if KAVRINO_TUNE_GLIBC_HEAP
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}
