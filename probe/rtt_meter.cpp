/*
 * Measures the round trip to many endpoints in parallel, by ICMP echo where the system allows it
 * and by TCP handshake otherwise. measureRoundTrips first resolves the names, then opens one
 * non-blocking socket per resolved address and serves them all from a single poll loop until each
 * has finished or the budget ends. Helper threads exist only for name lookups and hand their
 * addresses over through a mutex-guarded map; sockets and results stay on the calling thread.
 * Results are stored by candidate index, so a candidate that fails at some step keeps an entry
 * without a time.
 */
#include "rtt_meter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace probe {
namespace {

using Clock = std::chrono::steady_clock;

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family() const { return storage.ss_family; }
};

// ---- name resolution ------------------------------------------------------------------

std::optional<Address> firstAddress(const std::string &host, unsigned short port, int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = flags;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return std::nullopt;
    std::optional<Address> address;
    for (addrinfo *a = found; a && !address; a = a->ai_next) {
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) && a->ai_addrlen <= sizeof(sockaddr_storage)) {
            Address chosen;
            std::memcpy(&chosen.storage, a->ai_addr, a->ai_addrlen);
            chosen.length = a->ai_addrlen;
            address = chosen;
        }
    }
    ::freeaddrinfo(found);
    return address;
}

// Names are resolved on threads of their own because getaddrinfo cannot be interrupted.
// A resolver still busy when the budget ends is left behind (detached); it only touches
// the shared state it co-owns.
struct ResolverState {
    std::mutex mutex;
    std::condition_variable done;
    std::map<std::size_t, std::optional<Address>> results;
};

std::vector<std::optional<Address>> resolveAll(const std::vector<Endpoint> &candidates, Clock::time_point deadline)
{
    std::vector<std::optional<Address>> addresses(candidates.size());
    auto state = std::make_shared<ResolverState>();
    std::size_t pending = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Numeric addresses are parsed here without any lookup, so a thread is started only for
        // what is not a numeric address.
        addresses[i] = firstAddress(candidates[i].host, candidates[i].port, AI_NUMERICHOST);
        if (addresses[i])
            continue;
        try {
            // Host and port are captured by copy and the state by shared_ptr, because the thread
            // may outlive this call and the candidates it was given.
            std::thread([state, i, host = candidates[i].host, port = candidates[i].port] {
                auto address = firstAddress(host, port, AI_ADDRCONFIG);
                std::lock_guard lock(state->mutex);
                state->results[i] = address;
                state->done.notify_all();
            }).detach();
            // Counted only once the thread has started; counting a failed start would keep the
            // wait below going until the deadline.
            ++pending;
        } catch (const std::system_error &) {
            // No thread to spare: this name stays unresolved.
        }
    }
    if (pending == 0)
        return addresses;
    std::unique_lock lock(state->mutex);
    // Each thread writes its own index once, so the map's size is the number of lookups finished,
    // failed ones included. Testing it under the lock also covers threads that reported before the
    // wait began.
    state->done.wait_until(lock, deadline, [&] { return state->results.size() == pending; });
    for (auto &[index, address] : state->results)
        addresses[index] = address;
    return addresses;
}

// ---- ICMP echo ------------------------------------------------------------------------

constexpr std::uint8_t echoRequestV4 = 8, echoReplyV4 = 0;
constexpr std::uint8_t echoRequestV6 = 128, echoReplyV6 = 129;
constexpr std::size_t echoSize = 16;  // header and a small payload

// One's complement sum of big-endian 16-bit words, an odd last byte counting as the high half.
// Carries are folded until none is left, because one fold can create another: words ffff, ffff and
// 0001 add up to 1ffff, fold to 10000, then to 1, and the result is fffe.
std::uint16_t internetChecksum(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += std::uint32_t(data[i]) << 8 | data[i + 1];
    if (size % 2)
        sum += std::uint32_t(data[size - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::array<std::uint8_t, echoSize> echoRequest(int family, std::uint16_t identifier, std::uint16_t sequence)
{
    std::array<std::uint8_t, echoSize> packet{};
    packet[0] = family == AF_INET ? echoRequestV4 : echoRequestV6;
    packet[4] = identifier >> 8;
    packet[5] = identifier & 0xff;
    packet[6] = sequence >> 8;
    packet[7] = sequence & 0xff;
    std::memcpy(packet.data() + 8, "velmora!", 8);
    // ICMPv6 checksums are filled in by the kernel (they cover a pseudo-header).
    if (family == AF_INET) {
        // Summed while bytes 2 and 3 are still zero, as the checksum must be computed over a zero
        // checksum field.
        const std::uint16_t sum = internetChecksum(packet.data(), packet.size());
        packet[2] = sum >> 8;
        packet[3] = sum & 0xff;
    }
    return packet;
}

int openSocket(int family, int type, int protocol)
{
    return ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
}

int icmpProtocol(int family)
{
    return family == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6);
}

// One candidate being measured.
struct Probe {
    std::size_t index = 0;
    // Plain descriptor without an owner: copies of a Probe share it, and measureRoundTrips closes
    // it at the end.
    int fd = -1;
    Method method = Method::IcmpDatagram;
    std::uint16_t identifier = 0;
    int family = AF_INET;
    // A default time_point marks a round not sent yet; TCP uses only element 0.
    std::vector<Clock::time_point> sentAt;  // per sequence number (round)
    std::vector<bool> answered;
    bool finished = false;  // TCP: the handshake ended one way or the other
};

// Opens the socket the method needs; -1 when the system refuses that method.
int openProbeSocket(Method method, const Address &address)
{
    int fd = -1;
    switch (method) {
    case Method::IcmpDatagram:
        fd = openSocket(address.family(), SOCK_DGRAM, icmpProtocol(address.family()));
        break;
    case Method::IcmpRaw:
        fd = openSocket(address.family(), SOCK_RAW, icmpProtocol(address.family()));
        break;
    case Method::TcpConnect:
        fd = openSocket(address.family(), SOCK_STREAM, IPPROTO_TCP);
        break;
    }
    if (fd < 0 || method == Method::TcpConnect)
        return fd;
    // Connected ICMP sockets only receive from their own candidate.
    Address peer = address;
    if (peer.family() == AF_INET)
        reinterpret_cast<sockaddr_in &>(peer.storage).sin_port = 0;
    else
        reinterpret_cast<sockaddr_in6 &>(peer.storage).sin6_port = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&peer.storage), peer.length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendEcho(Probe &probe, int round)
{
    const auto packet = echoRequest(probe.family, probe.identifier, static_cast<std::uint16_t>(round));
    // Stamped before the send so that no reply can be earlier than its start time. A round whose
    // send fails stays unanswered, which keeps the probe watched until the deadline.
    probe.sentAt[round] = Clock::now();
    return ::send(probe.fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
}

// The sequence number of an echo reply meant for this probe, or -1.
int echoReplySequence(const Probe &probe, const std::uint8_t *data, std::size_t size)
{
    if (probe.method == Method::IcmpRaw && probe.family == AF_INET) {
        // Raw IPv4 sockets see the IP header first.
        if (size < sizeof(iphdr))
            return -1;
        // The low nibble counts 32-bit words: a first byte of 0x45 means 5 * 4 = 20 bytes, so a
        // 36-byte datagram leaves the 16-byte echo reply.
        const std::size_t headerLength = std::size_t(data[0] & 0x0f) * 4;
        if (headerLength < sizeof(iphdr) || headerLength > size)
            return -1;
        data += headerLength;
        size -= headerLength;
    }
    if (size < 8)
        return -1;
    const std::uint8_t expectedType = probe.family == AF_INET ? echoReplyV4 : echoReplyV6;
    if (data[0] != expectedType)
        return -1;
    // Datagram sockets get their replies by the identifier the kernel chose; raw sockets
    // see every reply from the candidate, ours carry our identifier.
    const std::uint16_t identifier = std::uint16_t(data[4] << 8 | data[5]);
    if (probe.method == Method::IcmpRaw && identifier != probe.identifier)
        return -1;
    return data[6] << 8 | data[7];
}

void record(RoundTrip &result, Clock::duration elapsed)
{
    const auto rtt = std::chrono::duration_cast<microseconds>(elapsed);
    if (!result.best || rtt < *result.best)
        result.best = rtt;
}

void readReplies(Probe &probe, RoundTrip &result, int rounds)
{
    std::array<std::uint8_t, 1500> buffer;
    for (;;) {
        const ssize_t size = ::recv(probe.fd, buffer.data(), buffer.size(), 0);
        if (size < 0)
            return;  // drained, or an ICMP error (unreachable): no round trip from it
        const auto now = Clock::now();
        const int sequence = echoReplySequence(probe, buffer.data(), std::size_t(size));
        // Drops sequences outside the rounds, duplicates, and rounds not sent yet; the range test
        // comes first because the others index by sequence.
        if (sequence < 0 || sequence >= rounds || probe.answered[sequence]
            || probe.sentAt[sequence] == Clock::time_point())
            continue;
        probe.answered[sequence] = true;
        record(result, now - probe.sentAt[sequence]);
    }
}

// Called once a handshake has ended, with sentAt[0] already set. SO_ERROR holds the outcome of a
// non-blocking connect; errors other than a refusal, such as a timeout, finish the probe without a
// time.
void finishConnect(Probe &probe, RoundTrip &result)
{
    int error = 0;
    socklen_t length = sizeof(error);
    ::getsockopt(probe.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    probe.finished = true;
    // A refusal is the host's own answer, so it measures the round trip as well.
    if (error == 0 || error == ECONNREFUSED)
        record(result, Clock::now() - probe.sentAt[0]);
}

// A single reply is not enough for ICMP: with 3 rounds, two answers keep the probe open, as the
// third may be faster.
bool complete(const Probe &probe, int rounds)
{
    if (probe.method == Method::TcpConnect)
        return probe.finished;
    return std::count(probe.answered.begin(), probe.answered.end(), true) == rounds;
}

// The first method the system allows for the address's family, decided once per family.
class MethodChooser
{
public:
    // Tries the methods in order and remembers the first that opens. If datagram ICMP fails with
    // EACCES and raw ICMP with EPERM, TCP is taken, and later addresses of that family go straight
    // to TCP. An error of another kind, such as an unreachable network, gives up on this address
    // only and leaves the family's choice as it was. Returns -1 on failure; `method` is then
    // untouched.
    int open(const Address &address, Method *method)
    {
        auto &known = address.family() == AF_INET ? m_v4 : m_v6;
        for (Method candidate : {Method::IcmpDatagram, Method::IcmpRaw, Method::TcpConnect}) {
            if (known && *known != candidate)
                continue;
            const int fd = openProbeSocket(candidate, address);
            if (fd >= 0) {
                known = candidate;
                *method = candidate;
                return fd;
            }
            // Refused for lack of permission or support: later candidates need not retry it.
            if (known
                || (errno != EACCES && errno != EPERM && errno != EPROTONOSUPPORT && errno != ESOCKTNOSUPPORT
                    && errno != EAFNOSUPPORT))
                return -1;
        }
        return -1;
    }

private:
    std::optional<Method> m_v4, m_v6;
};

}  // namespace

std::vector<RoundTrip> measureRoundTrips(const std::vector<Endpoint> &candidates, const MeterOptions &options)
{
    const auto start = Clock::now();
    const auto deadline = start + options.budget;
    const int rounds = std::max(1, options.rounds);
    std::vector<RoundTrip> results(candidates.size());

    // Whichever ends first: with the defaults, the wait for names stops after 800 ms and leaves
    // 1200 ms of the 2000 for probing.
    const auto addresses = resolveAll(candidates, std::min(deadline, start + options.resolveBudget));

    std::vector<Probe> probes;
    MethodChooser chooser;
    // Wraps to 16 bits: process 1000 gives 97000 - 65536 = 31464, and candidate 3 then uses 31467.
    // Neighbouring candidates therefore differ in identifier.
    const std::uint16_t identifierBase = static_cast<std::uint16_t>(::getpid() * 97);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!addresses[i])
            continue;
        Probe probe;
        probe.index = i;
        probe.family = addresses[i]->family();
        probe.identifier = static_cast<std::uint16_t>(identifierBase + i);
        probe.fd = chooser.open(*addresses[i], &probe.method);
        if (probe.fd < 0)
            continue;
        results[i].method = probe.method;
        probe.sentAt.assign(rounds, Clock::time_point());
        probe.answered.assign(rounds, false);
        if (probe.method == Method::TcpConnect) {
            probe.sentAt[0] = Clock::now();
            const int rc = ::connect(probe.fd, reinterpret_cast<const sockaddr *>(&addresses[i]->storage),
                                     addresses[i]->length);
            // EINPROGRESS is the usual case and leaves the outcome to the poll loop; a handshake
            // that ends at once, either way, is settled here and never polled.
            if (rc == 0) {
                finishConnect(probe, results[i]);
            } else if (errno != EINPROGRESS) {
                if (errno == ECONNREFUSED)
                    finishConnect(probe, results[i]);
                probe.finished = true;
            }
        }
        probes.push_back(std::move(probe));
    }

    int roundsSent = 0;
    auto nextRound = Clock::now();
    for (;;) {
        auto now = Clock::now();
        if (roundsSent < rounds && now >= nextRound) {
            for (auto &probe : probes) {
                if (probe.method != Method::TcpConnect)
                    sendEcho(probe, roundsSent);
            }
            ++roundsSent;
            // Counted from the actual send time, so a late wake-up shifts the following rounds
            // instead of bunching them. With the defaults they go out at about 0, 200 and 400 ms.
            nextRound = now + options.roundInterval;
        }
        const bool allDone = std::all_of(probes.begin(), probes.end(),
                                         [&](const Probe &p) { return complete(p, rounds); });
        if (now >= deadline || (allDone && roundsSent == rounds) || probes.empty())
            break;

        std::vector<pollfd> watched;
        // These pointers into `probes` stay valid because the vector no longer grows.
        std::vector<Probe *> owners;
        for (auto &probe : probes) {
            if (complete(probe, rounds))
                continue;
            const short events = probe.method == Method::TcpConnect ? POLLOUT : POLLIN;
            watched.push_back(pollfd{probe.fd, events, 0});
            owners.push_back(&probe);
        }
        auto wakeAt = deadline;
        if (roundsSent < rounds)
            wakeAt = std::min(wakeAt, nextRound);
        // Rounded up, since the cast truncates: 199.6 ms would become 199 and wake the loop just
        // before the round is due. A negative value would make poll wait without limit, hence the
        // max.
        const auto wait = std::chrono::duration_cast<milliseconds>(wakeAt - now).count() + 1;
        const int ready = ::poll(watched.data(), watched.size(), int(std::max<long long>(wait, 0)));
        if (ready < 0 && errno != EINTR)
            break;
        for (std::size_t w = 0; ready > 0 && w < watched.size(); ++w) {
            // revents can carry POLLERR or POLLHUP without being asked for, so failed handshakes
            // and ICMP errors are collected here as well.
            if (!watched[w].revents)
                continue;
            Probe &probe = *owners[w];
            if (probe.method == Method::TcpConnect)
                finishConnect(probe, results[probe.index]);
            else
                readReplies(probe, results[probe.index], rounds);
        }
    }

    for (auto &probe : probes)
        ::close(probe.fd);
    return results;
}

}  // namespace probe
