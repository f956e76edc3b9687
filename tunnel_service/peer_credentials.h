#pragma once

#include <optional>
#include <sys/types.h>

// The uid of the process at the other end of a connected Unix socket, as the kernel
// recorded it (SO_PEERCRED) — nothing the client says about itself is trusted.
std::optional<uid_t> peerUid(int socketDescriptor);
