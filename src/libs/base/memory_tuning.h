#pragma once

// How the C library's allocator serves the program: set first thing in main(), before any
// thread exists, and by the benchmarks that run the program's window in their own process.
//
// glibc's defaults suit servers: up to eight heaps ("arenas") per core, a new one for each
// thread that allocates while the others are busy, and a threshold for giving a large block
// a mapping of its own that rises each time such a block is freed. In this program every
// worker thread (JSON decoding, the store, the probe, the picture decoder) came to keep a
// heap of freed memory, and large temporaries (answers, decoded pictures) stayed in the
// heaps: the resident size grew by about 1 MiB each time another worker thread was used,
// 6 MiB over ten tours of every page on a 15-core machine. Two heaps (the UI thread's and
// one the workers share) and a fixed threshold of 64 KiB (larger blocks are mapped and go
// back to the system when freed) keep it flat. A MALLOC_ARENA_MAX or MALLOC_MMAP_THRESHOLD_
// in the environment is left to rule.
void tuneMemoryAllocator();
