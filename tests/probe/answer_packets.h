#pragma once
#include <cstdint>
#include <optional>
#include <vector>

// Builds the answers of a far-away host to the probe's packets (IPv4 only): an ICMP echo
// reply to an echo request, a TCP reset to a connection request. Nothing for anything else.
struct Answer {
    std::uint32_t askedAddress;  // the destination the probe sent to, host byte order
    std::vector<std::uint8_t> packet;
};

std::optional<Answer> answerFor(const std::uint8_t *packet, std::size_t size);
