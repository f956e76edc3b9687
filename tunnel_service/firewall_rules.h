#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

// The service's own nftables table ("inet velmora") as text, for one `nft -f -` run. Every
// value comes from an already validated configuration (QHostAddress, numbers, our own device
// names), never from raw text.

struct FirewallEndpoint {
    QHostAddress address;
    quint16 port = 0;

    bool operator==(const FirewallEndpoint &) const = default;
};

// An address range the tunnel's configuration routes into it (AllowedIPs).
struct FirewallPrefix {
    QHostAddress address;
    int length = 0;

    bool operator==(const FirewallPrefix &) const = default;
};

// What the table must let through for a tunnel that exists (or is being brought up).
struct FirewallTunnel {
    QString device;  // matched by name: wireguard-go makes a new device for every tunnel; empty once it is gone
    QList<FirewallEndpoint> endpoints;
    quint32 mark = 0;  // the fwmark wireguard-go puts on its own UDP packets
    QList<QHostAddress> dnsServers;
    // A configuration that routes everything (0.0.0.0/0, and ::/0 or no IPv6 at all) locks
    // everything else down; a split one only keeps its own prefixes (and its DNS servers)
    // from leaving outside the tunnel. Unknown counts as everything: the safe side.
    bool routesEverything = true;
    QList<FirewallPrefix> routed;
    // The kernel's WireGuard sends the packets to the endpoints: from no socket of the
    // owner's, so their hole asks for the mark alone (which needs CAP_NET_RAW to forge).
    bool sentByKernel = false;

    bool operator==(const FirewallTunnel &) const = default;
};

// Who may send through the table's holes (the service's own DNS questions, wireguard-go's
// packets to the endpoints). A mark alone proves nothing: since Linux 5.17 CAP_NET_RAW may
// set one too, which a tool with file capabilities or a container's root has. So a hole
// also asks for root and, where the service runs in a cgroup of its own (its systemd
// unit's), for that cgroup, which no other process is in.
struct FirewallOwner {
    QString cgroup;  // below the cgroup2 mount at /sys/fs/cgroup, where nft looks; empty: none of its own
    int level = 0;   // its depth below the root ("system.slice/x.service" is 2)

    bool operator==(const FirewallOwner &) const = default;
};

// A cgroup as nft finds it: its path below /sys/fs/cgroup and its depth there.
struct FirewallCgroup {
    QString path;
    int level = 0;

    bool operator==(const FirewallCgroup &) const = default;
};

// The users' split tunnels: which of their sockets send outside the tunnel. Each entry is
// one user's, matched with that user's uid too, so that no choice reaches another's
// processes (nor root's, a sudo inside an excluded terminal, say).
struct FirewallSplit {
    struct Excluding {
        uint uid = 0;
        QList<FirewallCgroup> outside;  // the caught app units: outside the tunnel
        bool operator==(const Excluding &) const = default;
    };
    // The chosen app units go through the tunnel, the user's other known units and everything
    // else of the user's outside; a unit the watch has not seen yet (just made, in appSlice)
    // through the tunnel until it has: the side that leaks nothing of a chosen app.
    struct Choosing {
        uint uid = 0;
        QList<FirewallCgroup> inside;
        QList<FirewallCgroup> outside;
        FirewallCgroup appSlice;  // empty path: the user has none yet
        bool operator==(const Choosing &) const = default;
    };
    QList<Excluding> excluding;
    QList<Choosing> choosing;

    bool isEmpty() const { return excluding.isEmpty() && choosing.isEmpty(); }
    bool operator==(const FirewallSplit &) const = default;
};

struct FirewallPolicy {
    enum class Mode {
        open,      // no table at all
        lockdown,  // the user disconnected with blocking on: only loopback, DHCP, neighbour discovery
        tunnel,    // the tunnel is wanted: loopback, DHCP, neighbour discovery, the tunnel's holes, optionally LAN
    };
    Mode mode = Mode::open;
    bool allowLocalNetwork = true;
    // "Block connections without VPN": a split tunnel, too, locks everything else down.
    bool blockWithoutTunnel = false;
    // Forwarded traffic (containers, virtual machines, a shared connection) follows the
    // same rules as the machine's own unless the administrator lets it bypass them.
    bool forwardedBypass = false;
    std::optional<FirewallTunnel> tunnel;  // only in Mode::tunnel, and only while a device exists
    FirewallOwner owner;
    // The network's resolvers, the ones the service's own lookups ask (known when the table
    // is made): its marked questions may go to them alone.
    QList<QHostAddress> lookupServers;
    // Whose sockets leave outside the tunnel (with the tunnel, and while blocking): empty
    // for the common case, which then has none of the split tunnel's chains.
    FirewallSplit split;

    bool operator==(const FirewallPolicy &) const = default;
};

namespace FirewallRules {
inline const QString tableName = QStringLiteral("velmora");

// The mark on the service's own DNS questions (a server's host name looked up again): the
// one DNS let out in every blocking mode, from the owner and to the lookup servers only.
constexpr quint32 lookupMark = 0x564e;
// The mark the split tunnel's chain puts on the packets of sockets that send outside the
// tunnel (and on their connection, for the replies): a policy rule sends them by the main
// table, the table lets them out. Set by the table alone: a socket's own is cleared.
constexpr quint32 splitMark = 0x564f;

// A whole transaction: the table is declared (so that the delete cannot fail), deleted and,
// unless the mode is open, made anew. Loaded as one file, nft applies all or nothing, so
// there is never a moment without the table.
QString transaction(const FirewallPolicy &policy);

// The same table made where there is none: a transaction that deletes nothing, which nft
// finishes at once (one that deletes waits, as nft closes its socket, for the kernel to
// free what it deleted: 15-25 ms). It fails, changing nothing, where the table exists.
QString creation(const FirewallPolicy &policy);

// The transaction that only removes the table.
QString removal();

// The device name shape nft may be given: ours are short and plain (vm<pid>n<counter>).
bool isPlainDeviceName(const QString &name);
// The cgroup path shape nft may be given in quotes: systemd's unit and slice names.
bool isPlainCgroupPath(const QString &path);
}  // namespace FirewallRules
