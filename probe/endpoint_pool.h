#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "endpoint_address.h"

namespace probe {

// More candidates than this are not probed: each one costs a socket for the whole budget.
constexpr std::size_t maxPoolSize = 256;
// A pool file is read up to this size; the rest is ignored.
constexpr std::size_t maxPoolFileBytes = 1 << 20;

// Parses a pool text: one "host:port" per line; "#" starts a comment up to the end of the
// line; blank lines, surrounding white space and lines that are no endpoint are skipped;
// repeated endpoints count once; at most maxPoolSize candidates are kept, in order.
std::vector<Endpoint> parsePool(std::string_view text);

// The candidates of this run: the file named by VELMORA_PROBE_POOL when that variable is
// set (an unreadable file gives no candidates, never the built-in ones), else the
// built-in pool.
std::vector<Endpoint> loadPool();

// The built-in pool, fixed when the library is built.
std::string_view builtInPoolText();

}  // namespace probe
