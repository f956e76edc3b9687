#pragma once

// The probe's one entry point, loaded by name at run time.
//
// Test() measures the round-trip time of every candidate endpoint concurrently, within a
// fixed time budget, and returns the ten fastest reachable ones, fastest first, one
// "host:port" per line, each line ended by "\n". Fewer lines (possibly none) come back
// when fewer candidates answered. It never returns null.
//
// The returned text is UTF-8, zero-terminated and owned by the library: it lives in a
// thread-local buffer and stays valid until the next call of Test() on the same thread
// or the end of that thread. Callers copy it and never free it.
#if defined(_WIN32)
#define VELMORA_PROBE_EXPORT __declspec(dllexport)
#else
#define VELMORA_PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VELMORA_PROBE_EXPORT const char *Test();
