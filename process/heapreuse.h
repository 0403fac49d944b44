#pragma once

#include <cstddef>

// Photos allocate and free buffers of tens of megabytes each (libjpeg's whole-image
// coefficient buffer of a progressive file holds two bytes per sample). By default the C
// library hands each such buffer back to the kernel when it is freed, and the next photo
// faults every page of its own in again: on a virtual machine that costs as much processor
// time as a third of the decoding itself. The programs therefore keep freed memory while a
// run lasts, and only then: an idle window or a --help holds none of it.
//
// The policy has two halves, because the C library's settings do not all act alike:
// - one heap for every thread (the arena limit) binds only threads that take their first
//   memory after it is set; a thread that has allocated already keeps a heap of its own, whose
//   freed buffers the workers could never reuse. It must precede every other thread that
//   allocates, so the window sets it at the top of main, before the toolkit starts its
//   threads; it holds no memory of its own.
// - nothing mapped on its own and no trimming act on every later allocation and free, on every
//   thread, whenever they are set: they are set when a run starts and, in the window, undone
//   when it ends.

// Where the process's heap stands; HeapReuseState() is the one place that says it.
enum class HeapReuse {
    Unavailable,   // not the GNU C library's allocator, or a sanitizer's replaces it: nothing to tune
    Off,           // the C library's defaults
    OneHeap,       // every thread allocates from the main heap; freed memory goes back as usual
    Active,        // one heap, and freed memory is kept for the next photo
    SeveralHeaps,  // another thread had a heap of its own before one heap could be shared: the
                   // defaults stay, since kept memory would be spread over heaps no worker reuses
};

HeapReuse HeapReuseState();

// Makes every thread that takes memory from now on take it from the main heap. For the top of
// main, before any other thread; when another thread has allocated already, changes nothing
// and the state becomes SeveralHeaps. Returns the state.
HeapReuse ShareOneHeap();

// When a run starts: shares one heap when that is not done yet (as ShareOneHeap), then keeps
// freed memory in the process for the next photo and grows the heap once by reserveBytes,
// asking for 2 MiB pages over it. The peak stays that of the photos in flight at once (plus at
// most one freed buffer that the next one did not fit into). Applied only when the heap is
// shared; returns the state, Active when applied.
HeapReuse KeepFreedMemoryForReuse(std::size_t reserveBytes);

// When the window's run ends: gives the kept memory back to the kernel and freed memory goes
// back as usual again, so the window does not hold a batch's memory while it waits for the
// next. Nothing unless the state is Active; the state becomes OneHeap. True when some memory
// went back.
bool ReturnFreedMemory();
