#pragma once

#include <QList>
#include <optional>
#include <sys/types.h>

// The uid of the process at the other end of a connected Unix socket, as the kernel
// recorded it (SO_PEERCRED) — nothing the client says about itself is trusted.
std::optional<uid_t> peerUid(int socketDescriptor);

// The groups of that process as the kernel recorded them when it connected: its primary
// group (SO_PEERCRED) and its supplementary groups (SO_PEERGROUPS).
std::optional<QList<gid_t>> peerGroups(int socketDescriptor);
