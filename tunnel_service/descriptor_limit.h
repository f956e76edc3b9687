#pragma once

#include <QString>
#include <sys/resource.h>

// The service's limit of open descriptors. systemd's default soft limit is 1,024; every
// connection costs one, and any local user can connect. Connections are capped well below
// that (allowed clients, refusals in flight), but the limit is raised as well, so that the
// children (wireguard-go, ip, nft) and whatever else opens a descriptor never run short.
namespace DescriptorLimit {
// What the service asks for: the unit's LimitNOFILE= gives the same.
constexpr rlim_t wanted = 8192;

// Raises the soft limit towards `wanted`, as far as the hard limit allows (never lowers it);
// returns a line for the log when it could not.
QString raise();
}  // namespace DescriptorLimit
