// Stand-ins for the probe library, one per STANDIN_KIND, each counting its calls:
// ten lines (the third with a carriage return) ended by a line feed, nine lines, an
// empty text, a null pointer, no Test at all, or ten lines held back until released.
#include <atomic>
#include <chrono>
#include <thread>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> calls{0};
std::atomic<bool> released{false};
}  // namespace

// Lets a held Test() return.
STANDIN_EXPORT void Release()
{
    released = true;
}

STANDIN_EXPORT int CallCount()
{
    return calls.load();
}

#if STANDIN_KIND != 4
STANDIN_EXPORT const char *Test()
{
    ++calls;
#if STANDIN_KIND == 5
    for (int waited = 0; !released && waited < 20000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    released = false;
#endif
#if STANDIN_KIND == 0 || STANDIN_KIND == 5
    return "10.77.1.1:51820\n10.77.1.2:51820\n10.77.1.3:51820\r\n10.77.1.4:443\n10.77.1.5:51820\n"
           "10.77.1.6:51820\n10.77.1.7:51820\n10.77.1.8:51820\n10.77.1.9:51820\n10.77.1.10:51820\n";
#elif STANDIN_KIND == 1
    return "10.77.2.1:1\n10.77.2.2:1\n10.77.2.3:1\n10.77.2.4:1\n10.77.2.5:1\n10.77.2.6:1\n10.77.2.7:1\n"
           "10.77.2.8:1\n10.77.2.9:1\n";
#elif STANDIN_KIND == 2
    return "";
#else
    return nullptr;
#endif
}
#endif
