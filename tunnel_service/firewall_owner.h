#pragma once

#include "firewall_rules.h"

#include <QByteArray>
#include <QString>

// The owner the table's holes are tied to (FirewallOwner): this process, found once at start.
namespace FirewallOwnerOf {
// The cgroup path and depth in a /proc/<pid>/cgroup text (its "0::" line, the cgroup2
// hierarchy); an empty owner, with *why, when there is none of its own: the root cgroup,
// no cgroup2 line, or a path nft could misread.
FirewallOwner fromProcCgroup(const QByteArray &text, QString *why);

// This process's. Its cgroup is used only where nft will find the very same one: cgroup2
// mounted at /sys/fs/cgroup listing this process there (not so in a hybrid layout with
// cgroup2 at /sys/fs/cgroup/unified), and no cgroup namespace (nft counts the depth from
// the real root, which a namespace hides). Otherwise root alone owns the holes; *why says so.
FirewallOwner thisProcess(QString *why);
}  // namespace FirewallOwnerOf
