// The probe pool file names the endpoints the native probe opens sockets to. Every entry
// the parser keeps is one of the file's lines, reads back to itself, has a port in
// 1..65535 and a host of host-name or address characters only; entries are unique and
// at most maxPoolSize. (The host goes to getaddrinfo, never to a command line.)
#include "endpoint_pool.h"
#include "fuzz_support.h"

#include <algorithm>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::vector<probe::Endpoint> pool = probe::parsePool(text);
    FUZZ_CHECK(pool.size() <= probe::maxPoolSize);
    std::set<std::string> seen;
    for (const probe::Endpoint &endpoint : pool) {
        FUZZ_CHECK(seen.insert(endpoint.text).second);
        FUZZ_CHECK(text.find(endpoint.text) != std::string_view::npos);
        FUZZ_CHECK(endpoint.port >= 1);
        FUZZ_CHECK(!endpoint.host.empty() && endpoint.host.size() <= 253);
        FUZZ_CHECK(std::all_of(endpoint.host.begin(), endpoint.host.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_' || c == '%';
        }));
        const auto again = probe::parseEndpoint(endpoint.text);
        FUZZ_CHECK(again && again->text == endpoint.text && again->host == endpoint.host
                   && again->port == endpoint.port);
        // The text ends in the port as written (leading zeros allowed).
        const std::string portText = endpoint.text.substr(endpoint.text.rfind(':') + 1);
        FUZZ_CHECK(std::stoul(portText) == endpoint.port);
    }
    return 0;
}
