// A TUN device that stands for far-away hosts with chosen latencies. Each argument
// "ADDRESS=MILLISECONDS" makes ADDRESS answer pings and TCP connection requests after
// that delay; addresses not named stay silent. Run it inside a network namespace:
//   delay_responder IFNAME 10.78.1.1=40 10.78.1.2=90 …
// It prints "ready" once the device exists and runs until killed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <queue>
#include <string>

#include "answer_packets.h"

namespace {

using Clock = std::chrono::steady_clock;

// A finished answer waiting for its moment. The queue's std::greater needs operator>, which keeps
// the earliest due time on top.
struct Pending {
    Clock::time_point due;
    std::vector<std::uint8_t> packet;
    bool operator>(const Pending &other) const { return due > other.due; }
};

int openTun(const char *name)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ifreq request{};
    // IFF_NO_PI leaves out the four-byte prefix on reads and writes, so the buffer starts with the
    // IP header, as answerFor expects.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    // The request is zeroed and its last byte is never written, so a name cut short still ends in
    // a zero.
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &request) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IFNAME [ADDRESS=MILLISECONDS]…\n", argv[0]);
        return 2;
    }
    std::map<std::uint32_t, std::chrono::milliseconds> delays;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto equals = argument.find('=');
        in_addr address{};
        if (equals == std::string::npos || ::inet_pton(AF_INET, argument.substr(0, equals).c_str(), &address) != 1) {
            std::fprintf(stderr, "not ADDRESS=MILLISECONDS: %s\n", argv[i]);
            return 2;
        }
        delays[ntohl(address.s_addr)] = std::chrono::milliseconds(std::stoi(argument.substr(equals + 1)));
    }
    const int tun = openTun(argv[1]);
    if (tun < 0) {
        std::perror("tun");
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is block-buffered, so without the flush a parent process waiting for the
    // line would not see it.
    std::fflush(stdout);

    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
    std::uint8_t buffer[2048];
    for (;;) {
        int timeout = -1;
        if (!pending.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending.top().due - Clock::now());
            // A due time already past gives a negative count, which poll would take as waiting
            // forever, so it becomes 0.
            timeout = int(std::max<long long>(0, left.count()));
        }
        pollfd watched{tun, POLLIN, 0};
        if (::poll(&watched, 1, timeout) > 0) {
            const ssize_t size = ::read(tun, buffer, sizeof buffer);
            if (size > 0) {
                auto answer = answerFor(buffer, std::size_t(size));
                // No answer and an unnamed address both end as delays.end(), so one test drops
                // either.
                const auto delay = answer ? delays.find(answer->askedAddress) : delays.end();
                if (delay != delays.end())
                    pending.push(Pending{Clock::now() + delay->second, std::move(answer->packet)});
            }
        }
        // Runs after a timeout and after a read alike, so incoming packets do not hold back
        // answers that are due.
        while (!pending.empty() && pending.top().due <= Clock::now()) {
            // Refers into the queue's top element, so pop() has to wait until the write is done.
            const auto &due = pending.top().packet;
            if (::write(tun, due.data(), due.size()) < 0)
                std::perror("write");
            pending.pop();
        }
    }
}
