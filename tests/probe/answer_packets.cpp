/*
 * Turns one received IPv4 packet into the packet a remote host would send back. answerFor checks
 * the header and picks a builder by protocol; both builders let replyHeader lay down the first 20
 * bytes, then fill in and checksum their own part. Multi-byte fields are written byte by byte in
 * network order, so the machine's byte order does not matter.
 */
#include "answer_packets.h"

#include <cstring>

namespace {

// Adds the bytes as big-endian 16-bit words. An odd last byte counts as the high half of a word,
// so 45 00 1c gives 0x4500 + 0x1c00 = 0x6100. The last parameter carries in an earlier partial
// sum.
std::uint32_t sum16(const std::uint8_t *data, std::size_t size, std::uint32_t sum = 0)
{
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += std::uint32_t(data[i]) << 8 | data[i + 1];
    if (size % 2)
        sum += std::uint32_t(data[size - 1]) << 8;
    return sum;
}

// Adds the carries back in until 16 bits are left, then inverts: 0x2a003 becomes 0xa005 and
// returns 0x5ffa.
std::uint16_t fold(std::uint32_t sum)
{
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

void put16(std::uint8_t *at, std::uint16_t value)
{
    at[0] = value >> 8;
    at[1] = value & 0xff;
}

std::uint32_t get32(const std::uint8_t *at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

void put32(std::uint8_t *at, std::uint32_t value)
{
    put16(at, value >> 16);
    put16(at + 2, value & 0xffff);
}

// A reply IPv4 header: the request's addresses swapped.
std::vector<std::uint8_t> replyHeader(const std::uint8_t *request, std::uint8_t protocol, std::size_t payloadSize)
{
    std::vector<std::uint8_t> packet(20 + payloadSize);
    packet[0] = 0x45;
    put16(&packet[2], static_cast<std::uint16_t>(packet.size()));
    packet[8] = 64;  // TTL
    packet[9] = protocol;
    std::memcpy(&packet[12], request + 16, 4);
    std::memcpy(&packet[16], request + 12, 4);
    // Must follow the writes above, which it covers; its own field is still zero from the vector's
    // construction.
    put16(&packet[10], fold(sum16(packet.data(), 20)));
    return packet;
}

std::optional<Answer> echoReply(const std::uint8_t *ip, std::size_t headerLength, std::size_t size)
{
    const std::uint8_t *icmp = ip + headerLength;
    const std::size_t icmpSize = size - headerLength;
    if (icmpSize < 8 || icmp[0] != 8)
        return std::nullopt;
    auto packet = replyHeader(ip, 1, icmpSize);
    std::uint8_t *reply = &packet[20];
    std::memcpy(reply, icmp, icmpSize);
    reply[0] = 0;  // echo reply
    // The copied checksum has to be cleared first, or it would count in the new sum.
    put16(reply + 2, 0);
    put16(reply + 2, fold(sum16(reply, icmpSize)));
    return Answer{get32(ip + 16), std::move(packet)};
}

std::optional<Answer> resetReply(const std::uint8_t *ip, std::size_t headerLength, std::size_t size)
{
    const std::uint8_t *tcp = ip + headerLength;
    // The length test comes first so that the flags byte at 13 lies within the packet.
    if (size - headerLength < 20 || !(tcp[13] & 0x02) || (tcp[13] & 0x10))
        return std::nullopt;  // only a bare SYN opens a connection
    auto packet = replyHeader(ip, 6, 20);
    std::uint8_t *reply = &packet[20];
    std::memcpy(reply, tcp + 2, 2);        // source port: the one asked for
    std::memcpy(reply + 2, tcp, 2);        // destination port: the asker's
    put32(reply + 8, get32(tcp + 4) + 1);  // acknowledges the SYN
    reply[12] = 5 << 4;
    reply[13] = 0x14;  // RST + ACK: "nobody listens here", answered by the host itself
    // The checksum covers a pseudo-header of addresses, protocol and length.
    std::uint32_t sum = sum16(&packet[12], 8);
    // Protocol 6 and the TCP length of 20, the rest of the pseudo-header.
    sum += 6 + 20;
    put16(reply + 16, fold(sum16(reply, 20, sum)));
    return Answer{get32(ip + 16), std::move(packet)};
}

}  // namespace

std::optional<Answer> answerFor(const std::uint8_t *packet, std::size_t size)
{
    if (size < 20 || (packet[0] >> 4) != 4)
        return std::nullopt;
    const std::size_t headerLength = std::size_t(packet[0] & 0x0f) * 4;
    // Keeps size - headerLength in both builders from wrapping below zero.
    if (headerLength < 20 || headerLength > size)
        return std::nullopt;
    switch (packet[9]) {
    case 1:
        return echoReply(packet, headerLength, size);
    case 6:
        return resetReply(packet, headerLength, size);
    default:
        return std::nullopt;
    }
}
