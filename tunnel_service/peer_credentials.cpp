/*
 * Asks the kernel who is at the other end of a Unix socket. Both functions give nullopt when a
 * lookup fails, never a partial answer, so callers must handle "unknown" apart from a real uid or
 * an empty group list.
 */
#include "peer_credentials.h"

#include <cerrno>
#include <sys/socket.h>

std::optional<uid_t> peerUid(int socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0 || ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

std::optional<QList<gid_t>> peerGroups(int socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0 || ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    QList<gid_t> groups(16);
    for (;;) {
        length = socklen_t(groups.size() * sizeof(gid_t));
        if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) == 0)
            break;
        // The kernel says how much room the list needs; anything else is a failure.
        if (errno != ERANGE || length <= groups.size() * sizeof(gid_t))
            return std::nullopt;
        // Room for 16 groups is 64 bytes; a peer with 40 makes the kernel ask for 160, so the
        // second try has 40 entries.
        groups.resize(length / sizeof(gid_t));
    }
    groups.resize(length / sizeof(gid_t));
    groups.prepend(credentials.gid);
    return groups;
}
