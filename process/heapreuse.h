#pragma once

#include <cstddef>

// Photos allocate and free buffers of tens of megabytes each (libjpeg's whole-image
// coefficient buffer of a progressive file holds two bytes per sample). By default the C
// library hands each such buffer back to the kernel when it is freed, and the next photo
// faults every page of its own in again: on a virtual machine that costs as much processor
// time as a third of the decoding itself.
//
// KeepFreedMemoryForReuse, called at the start of main before any thread starts, keeps freed
// memory in the process for the next photo and asks for 2 MiB pages over the first
// reserveBytes of the heap. The peak stays that of the photos in flight at once (plus at
// most one freed buffer that the next one did not fit into). Does nothing under a
// sanitizer, whose allocator replaces the C library's.
void KeepFreedMemoryForReuse(std::size_t reserveBytes);

// Gives the freed memory kept by KeepFreedMemoryForReuse back to the kernel; the window calls
// it after each run, so that it does not hold a batch's memory while it waits for the next.
// True when some memory went back.
bool ReturnFreedMemory();
