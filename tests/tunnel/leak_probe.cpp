// leak_probe: sends one packet per probe and exits, for the leak tests. Run inside the client
// network namespace (ip netns exec); what arrives on the far side is counted there.
//   leak_probe [--for-ms N] [--mark M] [--payload WORD] PROBE…
//   PROBE = tcp:ADDR:PORT | udp:ADDR:PORT | icmp:ADDR
// ADDR is an IPv4 or IPv6 literal. UDP probes carry the payload "PROB", or the four letters
// given. With --for-ms the probes are sent over and over for N milliseconds (to catch a
// moment without a firewall). With --mark, UDP probes leave with that socket mark (SO_MARK);
// a sender that may not set it (neither CAP_NET_ADMIN nor, since Linux 5.17, CAP_NET_RAW)
// exits with 3.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
struct Probe {
    std::string kind;
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
};

bool parseAddress(const std::string &text, int port, Probe &probe)
{
    auto *v4 = reinterpret_cast<sockaddr_in *>(&probe.address);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        probe.length = sizeof(sockaddr_in);
        probe.family = AF_INET;
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&probe.address);
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        probe.length = sizeof(sockaddr_in6);
        probe.family = AF_INET6;
        return true;
    }
    return false;
}

// "udp:198.51.100.1:53", "tcp:[2001:db8::1]:80", "icmp:2001:db8::1", "dhcp:198.51.100.1:67"
bool parseProbe(const std::string &spec, Probe &probe)
{
    const auto colon = spec.find(':');
    if (colon == std::string::npos)
        return false;
    probe.kind = spec.substr(0, colon);
    std::string rest = spec.substr(colon + 1);
    if (probe.kind == "icmp")
        return parseAddress(rest.front() == '[' ? rest.substr(1, rest.size() - 2) : rest, 0, probe);
    const auto portColon = rest.rfind(':');
    if (portColon == std::string::npos)
        return false;
    std::string host = rest.substr(0, portColon);
    if (!host.empty() && host.front() == '[')
        host = host.substr(1, host.size() - 2);
    return (probe.kind == "tcp" || probe.kind == "udp" || probe.kind == "dhcp")
        && parseAddress(host, std::stoi(rest.substr(portColon + 1)), probe);
}

uint16_t checksum(const unsigned char *data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += (data[i] << 8) | data[i + 1];
    if (size % 2)
        sum += data[size - 1] << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(uint16_t(~sum));
}

// 0: no mark.
unsigned long markToSet = 0;
std::string payload = "PROB";

// False when the mark could not be set.
bool send(const Probe &probe)
{
    const auto *to = reinterpret_cast<const sockaddr *>(&probe.address);
    if (probe.kind == "udp") {
        const int fd = socket(probe.family, SOCK_DGRAM, 0);
        const unsigned mark = unsigned(markToSet);
        if (mark != 0 && setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark) != 0) {
            close(fd);
            return false;
        }
        sendto(fd, payload.data(), payload.size(), 0, to, probe.length);
        close(fd);
    } else if (probe.kind == "dhcp") {
        // Shaped like a DHCP client's message: from port 68 (needs root), to port 67.
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_port = htons(68);
        bind(fd, reinterpret_cast<const sockaddr *>(&from), sizeof from);
        sendto(fd, "PROB", 4, 0, to, probe.length);
        close(fd);
    } else if (probe.kind == "tcp") {
        // The SYN leaves during connect(); the socket is closed before any retransmission.
        const int fd = socket(probe.family, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, to, probe.length);
        usleep(1000);
        close(fd);
    } else if (probe.family == AF_INET) {
        // An ordinary user's ping goes through a ping socket (the kernel sets the id).
        int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        if (fd < 0)
            fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
        unsigned char packet[16] = {ICMP_ECHO, 0, 0, 0, 0x12, 0x34, 0, 1, 'P', 'R', 'O', 'B'};
        const uint16_t sum = checksum(packet, sizeof packet);
        std::memcpy(packet + 2, &sum, 2);
        sendto(fd, packet, sizeof packet, 0, to, probe.length);
        close(fd);
    } else {
        int fd = socket(AF_INET6, SOCK_RAW, IPPROTO_ICMPV6);  // the kernel fills in the checksum
        if (fd < 0)
            fd = socket(AF_INET6, SOCK_DGRAM, IPPROTO_ICMPV6);
        unsigned char packet[16] = {ICMP6_ECHO_REQUEST, 0, 0, 0, 0x12, 0x34, 0, 1, 'P', 'R', 'O', 'B'};
        sendto(fd, packet, sizeof packet, 0, to, probe.length);
        close(fd);
    }
    return true;
}
}  // namespace

int main(int argc, char **argv)
{
    long forMs = 0;
    std::vector<Probe> probes;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--for-ms" && i + 1 < argc) {
            forMs = std::stol(argv[++i]);
            continue;
        }
        if (argument == "--mark" && i + 1 < argc) {
            markToSet = std::stoul(argv[++i], nullptr, 0);
            continue;
        }
        if (argument == "--payload" && i + 1 < argc && std::strlen(argv[i + 1]) == 4) {
            payload = argv[++i];
            continue;
        }
        Probe probe;
        if (!parseProbe(argument, probe)) {
            std::fprintf(stderr, "leak_probe: cannot read probe '%s'\n", argument.c_str());
            return 2;
        }
        probes.push_back(probe);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(forMs);
    do {
        for (const Probe &probe : probes) {
            if (!send(probe)) {
                std::fprintf(stderr, "leak_probe: cannot set the mark %#lx\n", markToSet);
                return 3;
            }
        }
        // Thousands a second still show a gap of a millisecond, without taking a whole core
        // from the service under test.
        if (forMs > 0)
            usleep(200);
    } while (std::chrono::steady_clock::now() < until);
    return 0;
}
