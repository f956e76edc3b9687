#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace probe {

// One candidate as the pool names it. `text` is what the probe reports back, exactly as
// written in the pool ("host:port", IPv6 hosts in brackets).
struct Endpoint {
    std::string text;
    std::string host;  // without brackets
    unsigned short port = 0;
};

// Reads "host:port" or "[v6-host]:port". Nothing for an empty host, a port outside
// 1..65535, characters that cannot be part of a host name or address, or a host longer
// than a DNS name may be.
std::optional<Endpoint> parseEndpoint(std::string_view text);

}  // namespace probe
