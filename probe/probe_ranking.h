#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "endpoint_address.h"
#include "rtt_meter.h"

namespace probe {

constexpr std::size_t reportedEndpoints = 10;

// The reachable candidates, fastest first (pool order between equal times), at most
// `limit` of them, each "host:port" line ended by "\n".
std::string fastestLines(const std::vector<Endpoint> &candidates, const std::vector<RoundTrip> &roundTrips,
                         std::size_t limit = reportedEndpoints);

}  // namespace probe
