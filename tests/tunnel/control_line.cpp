// Sends one request line to the tunnel service as the calling user and prints the first
// reply (the line with an "id"), skipping events: what the lab's tests in a guest use to
// speak to the installed service without the program.
//   control_line SOCKET LINE
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3 || std::strlen(argv[1]) >= sizeof(sockaddr_un::sun_path)) {
        std::fprintf(stderr, "usage: control_line SOCKET LINE\n");
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::perror("control_line: connect");
        return 1;
    }
    const std::string request = std::string(argv[2]) + '\n';
    if (write(fd, request.data(), request.size()) != ssize_t(request.size()))
        return 1;
    std::string buffer;
    char chunk[4096];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 30000) <= 0)
            return 1;  // bounded: a service that never answers fails the run
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return 1;
        buffer.append(chunk, size_t(n));
        for (size_t newline; (newline = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            if (line.find("\"id\"") != std::string::npos) {
                std::printf("%s\n", line.c_str());
                return line.find("\"ok\":true") != std::string::npos ? 0 : 1;
            }
        }
    }
}
