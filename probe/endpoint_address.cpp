/*
 * Splits an endpoint text into host and port, and accepts it only when both parts pass in full. A
 * leading bracket selects the form, which in turn decides whether the host may hold colons. Only
 * length and characters of the host are checked; nothing is resolved.
 */
#include "endpoint_address.h"

#include <charconv>

namespace probe {
namespace {

constexpr std::size_t maxHostLength = 253;

// Letters, digits, "-", "." and "_" for names; ":" and "%" (zone) for IPv6 literals.
bool isHostCharacter(char c, bool bracketed)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    if (c == '-' || c == '.' || c == '_')
        return true;
    return bracketed && (c == ':' || c == '%');
}

std::optional<unsigned short> parsePort(std::string_view text)
{
    // Five digits suffice for 65535 and keep the value at 99999 or less, so it cannot overflow.
    // Leading zeros fit within that limit: "00080" gives 80.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must reach the end of the text, which refuses "80x". A sign or leading space already
    // fails in from_chars.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<unsigned short>(value);
}

}  // namespace

std::optional<Endpoint> parseEndpoint(std::string_view text)
{
    std::string_view host;
    std::string_view port;
    bool bracketed = false;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // The length test comes before the index, so "[::1]" is refused without reading past its
        // end.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        host = text.substr(1, close - 1);
        // For "[::1]:443" the bracket closes at 4, so the port starts at 6. For "[::1]:" the start
        // equals the size, which gives an empty port that parsePort() refuses.
        port = text.substr(close + 2);
        bracketed = true;
    } else {
        const auto colon = text.rfind(':');
        // The last colon separates the port. An IPv6 address without brackets thus keeps colons in
        // its host and fails the character check.
        if (colon == std::string_view::npos)
            return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty() || host.size() > maxHostLength)
        return std::nullopt;
    for (char c : host) {
        if (!isHostCharacter(c, bracketed))
            return std::nullopt;
    }
    const auto portNumber = parsePort(port);
    if (!portNumber)
        return std::nullopt;
    return Endpoint{std::string(text), std::string(host), *portNumber};
}

}  // namespace probe
