#include "base/startup_trace.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {
bool wanted()
{
    static const bool on = !qgetenv("VELMORA_STARTUP_TRACE").isEmpty();
    return on;
}

// Milliseconds since the kernel started this process, to a clock tick: its start time
// from /proc (ticks since boot, field 22) against the boot-time clock.
double coarseSinceProcessStart()
{
    FILE *stat = std::fopen("/proc/self/stat", "r");
    if (!stat)
        return -1;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // The command name (field 2) may hold spaces: count fields after its ')'.
    const char *p = read ? std::strrchr(line, ')') : nullptr;
    for (int field = 2; p && *p; ++p) {
        if (*p == ' ' && ++field == 22) {
            const double startMs = 1000.0 * double(std::strtoull(p + 1, nullptr, 10)) / double(sysconf(_SC_CLK_TCK));
            timespec now{};
            clock_gettime(CLOCK_BOOTTIME, &now);
            return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - startMs;
        }
    }
    return -1;
}
}  // namespace

void StartupTrace::mark(const char *done)
{
    if (!wanted())
        return;
    static QElapsedTimer sinceMain;
    if (!sinceMain.isValid()) {
        sinceMain.start();
        std::fprintf(stderr, "startup-trace: before-main %.0f\n", coarseSinceProcessStart());
    }
    std::fprintf(stderr, "startup-trace: %.1f %s\n", double(sinceMain.nsecsElapsed()) / 1e6, done);
}
