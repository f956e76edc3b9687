#pragma once
#include <chrono>
#include <optional>
#include <vector>

#include "endpoint_address.h"

namespace probe {

using std::chrono::microseconds;
using std::chrono::milliseconds;

struct MeterOptions {
    milliseconds budget{2000};        // the whole measurement, name resolution included
    milliseconds resolveBudget{800};  // host names still unresolved by then are unreachable
    int rounds = 3;                   // echo requests per candidate; the best answer counts
    milliseconds roundInterval{200};
};

// How the round trips were measured (the first that the system allows, per address family).
enum class Method {
    IcmpDatagram,  // unprivileged ICMP echo socket (net.ipv4.ping_group_range)
    IcmpRaw,       // raw ICMP echo socket (needs CAP_NET_RAW)
    TcpConnect,    // TCP handshake to the endpoint's port; a refusal is an answer too
};

struct RoundTrip {
    std::optional<microseconds> best;  // nothing: no answer within the budget
    std::optional<Method> method;      // nothing: the address could not be resolved
};

// Measures every candidate at once and returns one result per candidate, in pool order.
// Never throws; every socket and thread it opens is closed or detached before it returns.
std::vector<RoundTrip> measureRoundTrips(const std::vector<Endpoint> &candidates, const MeterOptions &options);

}  // namespace probe
