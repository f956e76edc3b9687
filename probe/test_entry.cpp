#include "probe_api.h"

#include <exception>
#include <string>

#include "endpoint_pool.h"
#include "probe_ranking.h"
#include "rtt_meter.h"

extern "C" const char *Test()
{
    // Owned here so the caller may read it after we return; one buffer per thread keeps
    // concurrent callers apart.
    thread_local std::string result;
    try {
        const auto candidates = probe::loadPool();
        const auto roundTrips = probe::measureRoundTrips(candidates, probe::MeterOptions{});
        result = probe::fastestLines(candidates, roundTrips);
    } catch (...) {
        // Nothing may escape into a caller that knows only C: an empty list instead.
        result.clear();
    }
    return result.c_str();
}
