// lab-dns-probe: one DNS question as a program of the guest asks it, for the lab's DNS tests.
// Runs inside the guest (copied in by the test); what reaches the network is counted on the
// stand-in peer's side.
//   lab-dns-probe [--tcp] [--device DEV] SERVER NAME
// Asks SERVER (an IPv4 literal, port 53) for NAME's A record over UDP, or TCP, from a socket
// bound to DEV when given (SO_BINDTODEVICE: a program that picks the uplink itself), waits up
// to two seconds and prints "answer ADDRESS", "answer none" (a reply without an address) or
// "no answer: WHY". Exit code 0 when a reply came, 1 when none did, 2 on a usage error.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int waitMs = 2000;

// A question for NAME's A record with the given id, as a resolver sends it.
std::string question(const std::string &name, unsigned id)
{
    std::string message = {char(id >> 8), char(id & 0xff), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    size_t start = 0;
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        const size_t length = dot - start;
        if (length > 0 && length < 64) {
            message += char(length);
            message += name.substr(start, length);
        }
        start = dot + 1;
    }
    message += std::string{0, 0, 1, 0, 1};
    return message;
}

// The first A record's address in a reply to our question, or "none".
std::string firstAddress(const unsigned char *reply, size_t size, size_t questionSize)
{
    size_t at = questionSize;
    const unsigned answers = size >= 12 ? (reply[6] << 8) | reply[7] : 0;
    for (unsigned n = 0; n < answers && at < size; ++n) {
        // The name: a pointer (two bytes) or labels.
        if ((reply[at] & 0xc0) == 0xc0) {
            at += 2;
        } else {
            while (at < size && reply[at] != 0)
                at += reply[at] + 1;
            ++at;
        }
        if (at + 10 > size)
            break;
        const unsigned type = (reply[at] << 8) | reply[at + 1];
        const unsigned length = (reply[at + 8] << 8) | reply[at + 9];
        at += 10;
        if (type == 1 && length == 4 && at + 4 <= size) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, reply + at, text, sizeof text);
            return text;
        }
        at += length;
    }
    return "none";
}

int fail(const char *why)
{
    std::printf("no answer: %s\n", why);
    return 1;
}

bool waitReadable(int fd)
{
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, waitMs) == 1;
}
}  // namespace

int main(int argc, char **argv)
{
    bool tcp = false;
    const char *device = nullptr;
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        if (std::strcmp(argv[at], "--tcp") == 0)
            tcp = true;
        else if (std::strcmp(argv[at], "--device") == 0 && at + 1 < argc)
            device = argv[++at];
        else
            break;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(53);
    if (argc - at != 2 || inet_pton(AF_INET, argv[at], &server.sin_addr) != 1) {
        std::fprintf(stderr, "usage: lab-dns-probe [--tcp] [--device DEV] SERVER NAME\n");
        return 2;
    }
    const unsigned id = unsigned(::getpid()) & 0xffff;
    const std::string asked = question(argv[at + 1], id);

    const int fd = ::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (fd < 0)
        return fail(std::strerror(errno));
    if (device && ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, socklen_t(std::strlen(device))) != 0)
        return fail(std::strerror(errno));
    timeval limit{waitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0)
        return fail(std::strerror(errno));

    unsigned char reply[1500];
    ssize_t size = 0;
    if (tcp) {
        // TCP carries the message behind its two-byte length.
        const std::string framed = std::string{char(asked.size() >> 8), char(asked.size() & 0xff)} + asked;
        if (::send(fd, framed.data(), framed.size(), 0) != ssize_t(framed.size()))
            return fail(std::strerror(errno));
        if (!waitReadable(fd))
            return fail("timed out");
        size = ::recv(fd, reply, sizeof reply, 0);
        if (size > 2) {
            std::memmove(reply, reply + 2, size_t(size - 2));
            size -= 2;
        }
    } else {
        if (::send(fd, asked.data(), asked.size(), 0) != ssize_t(asked.size()))
            return fail(std::strerror(errno));
        if (!waitReadable(fd))
            return fail("timed out");
        size = ::recv(fd, reply, sizeof reply, 0);
    }
    if (size < 12)
        return fail(size < 0 ? std::strerror(errno) : "a short reply");
    if (unsigned((reply[0] << 8) | reply[1]) != id)
        return fail("a reply to another question");
    std::printf("answer %s\n", firstAddress(reply, size_t(size), asked.size()).c_str());
    return 0;
}
