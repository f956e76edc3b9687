#pragma once

#include "tunnel_rig.h"

#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <sys/types.h>

// Network namespaces for proving that nothing leaks: the client side (where a test runs
// the tunnel service), and an "internet" side holding the stand-in WireGuard peer plus
// addresses standing for an internet host, a resolver, a LAN host and IPv6. A counting
// nftables table there sorts every packet arriving into "encrypted to the endpoint",
// "through the tunnel" (decrypted by the peer) and "in the clear", per probe. A third,
// "forwarded" namespace stands for a container or virtual machine behind the client: the
// client forwards and masquerades its traffic, as a container host does.
// The service runs as systemd starts it: in a cgroup of its own, with cgroup2 mounted at
// /sys/fs/cgroup where nft looks (inside the namespace's own mounts; the machine may
// mount it elsewhere), unless the lab is told it was started by hand.
class LeakLab
{
public:
    // notSent: the sender was refused what the probe needs (setting a mark).
    enum class Path { blocked, tunnel, clear, notSent };
    // Where the probes are sent from: the client itself, the namespace it forwards for, or
    // a desktop user's app (the app scope made by addAppScope, as that user).
    enum class Origin { client, forwarded, app };
    enum class Sender {
        root,
        nobody,              // an ordinary user
        nobodyWithNetRaw,    // a tool with file capabilities: may set a mark (Linux 5.17 and later)
        rootWithOnlyNetRaw,  // a container's root (CAP_NET_RAW is among Docker's default capabilities)
    };
    enum class ServiceStart { ownCgroup, byHand };

    struct Probe {
        QString name;
        QString spec;   // leak_probe's argument
        QString match;  // nft match of the probe's packets
        Sender sender = Sender::root;
        quint32 mark = 0;  // the socket mark it is sent with
        QString payload;   // its four letters (UDP), when not leak_probe's own
    };

    // The client's configuration routes allowedIps into the tunnel (all of IPv4 by default).
    explicit LeakLab(const QString &allowedIps = QStringLiteral("0.0.0.0/0"),
                     ServiceStart start = ServiceStart::ownCgroup);
    ~LeakLab();
    LeakLab(const LeakLab &) = delete;
    LeakLab &operator=(const LeakLab &) = delete;

    QString error() const { return m_error; }  // empty once everything is set up
    const TestNetns &client() const { return m_rig.client(); }
    // The namespaces; tests start the service under test with it.
    TunnelRig &rig() { return m_rig; }
    QString clientConfig() const { return m_config; }  // with DNS = the lab's resolver
    QString endpointAddress() const { return m_endpointAddress; }
    // The client namespace's own resolv.conf (what `ip netns exec` mounts over /etc/resolv.conf).
    QString resolvConfPath() const;
    // The network's resolver that file names (the LAN host; nothing answers there unless a test starts it).
    static QString networkResolver();
    const QList<Probe> &probes() const { return m_probes; }

    // Makes the peer unreachable (its encrypted packets are counted, then dropped) or reachable again.
    void cutPeer(bool cut);
    // Sends every probe once and returns where each arrived, by probe name. Waits (bounded)
    // until the probes expected to arrive have, then a moment more for any leak.
    QHash<QString, Path> probe(const QHash<QString, Path> &expected, Origin from = Origin::client);
    // Starts sending the probe `name` over and over for `milliseconds`, in the background.
    std::unique_ptr<QProcess> startFlood(const QString &name, int milliseconds) const;
    // How many packets of the probe `name` arrived in the clear, and through the tunnel.
    qint64 arrivals(const QString &name, Path path);
    // Packets arrived in the clear that no probe accounts for, since the last probe().
    qint64 unaccountedClear();
    // Makes the cgroup systemd would make for an app `uid` launched (user.slice/user-UID.slice/
    // user@UID.service/app.slice/UNIT in the machine's cgroup2 tree), which Origin::app
    // sends from, as that user; removed with the lab. Empty, or why not.
    QString addAppScope(uid_t uid, const QString &unit);
    // Whether the service's table exists in the client namespace.
    bool firewallPresent() const;
    // What starts the service as the lab means (its starter in a cgroup of its own, or the service).
    QString serviceProgram() const;
    // Whether a device of the service (vm…) exists in the client namespace.
    bool tunnelDeviceExists() const;
    // What `systemctl reload nftables` does in the client namespace: one `nft -f` of a
    // ruleset that starts with `flush ruleset` (Debian's /etc/nftables.conf) and then
    // makes its own tables (here the lab's masquerading). Empty, or why nft refused it.
    QString reloadRuleset() const;

    static QString pathName(Path path);

private:
    QString peerRun(const QStringList &command, bool *ok = nullptr) const;
    QHash<QString, qint64> counters();
    bool setUp();
    bool setUpForwarded();
    bool setUpOwnCgroup();
    void addMarkedProbes(Sender sender, const QString &who, const QString &payload);

    TunnelRig m_rig;
    std::unique_ptr<TestNetns> m_forwarded;
    ServiceStart m_start;
    QTemporaryDir m_cgroupFiles;  // the service's starter
    QString m_cgroup;             // the service's cgroup folder on the machine, once made
    QStringList m_appFolders;     // the app scope's folders, made by addAppScope, outermost first
    uid_t m_appUid = 0;
    QString m_appScope;  // its path below the cgroup2 mount
    QString m_config;
    QString m_endpointAddress;
    quint32 m_tunnelMark = 0;
    QString m_peerLink;
    QString m_peerTunnel;
    QString m_error;
    QList<Probe> m_probes;
};
