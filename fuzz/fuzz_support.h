#pragma once
// What every fuzz target shares: a property check that stops the run like a crash (so
// libFuzzer keeps the input that broke it). fuzz_support.cpp also sets every target up
// the same way before the first input: a quiet Qt (parsers warn about bad input, which is
// what the fuzzer feeds them all day) with an application object, for the code that
// queues work on the event loop.
#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace Fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

}  // namespace Fuzz
