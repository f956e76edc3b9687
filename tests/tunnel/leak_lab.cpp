/*
 * Builds a lab of network namespaces and finds by which way packets of many kinds leave the
 * client: in the clear, through the tunnel, or not at all. The peer's namespace plays the
 * internet, the LAN and the tunnel's far end, and an nft table there counts what arrives on which
 * link. The probe list ties it together: counter names, rules and results all derive from it, so
 * it must be complete before setUp() loads that table. After that, probe() resets the counters,
 * sends, and turns the new counts into paths. Setup failures end up in m_error.
 */
#include "leak_lab.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>

namespace {
// Documentation ranges stand for the internet: none of them is a "local network".
const QString internet4 = QStringLiteral("198.51.100.1");
const QString resolver4 = QStringLiteral("198.51.100.53");
const QString internet6 = QStringLiteral("2001:db8:77::1");
const QString lanHost = QStringLiteral("192.168.77.1");
// The counting and cutting tables are loaded in the peer's namespace, the NAT one in the client's.
// With a table of its own, cutPeer() can delete and rebuild its rules while the counters keep
// their values.
const QString countTable = QStringLiteral("leakcount");
const QString natTable = QStringLiteral("leaknat");
const QString cutTable = QStringLiteral("leakcut");

// Loads an nft ruleset in the namespace; why it was refused, or empty.
QString loadRuleset(const QString &namespaceName, const QString &ruleset)
{
    QProcess nft;
    nft.start(QStringLiteral("ip"),
              {QStringLiteral("netns"), QStringLiteral("exec"), namespaceName, QStringLiteral("nft"),
               QStringLiteral("-f"), QStringLiteral("-")});
    nft.write(ruleset.toUtf8());
    // nft reads its rules from standard input until the end of file, so the channel has to be
    // closed before the wait, or nft would go on waiting for more.
    nft.closeWriteChannel();
    nft.waitForFinished();
    // The trailing space keeps a refusal non-empty even when nft fails without printing anything,
    // as callers tell success by isEmpty().
    return nft.exitCode() == 0 ? QString() : QString::fromLocal8Bit(nft.readAllStandardError()) + u' ';
}

// Runs the commands in order with `run`; the first that failed, or empty.
QString firstFailure(const QList<QStringList> &commands, const std::function<void(const QStringList &, bool *)> &run)
{
    for (const QStringList &command : commands) {
        // Starts false, so a runner that leaves it untouched counts as a failure. Stopping at the
        // first one matters, as later commands build on earlier ones: an address needs its link, a
        // route needs its address.
        bool ok = false;
        run(command, &ok);
        if (!ok)
            return QStringLiteral("failed: ") + command.join(u' ');
    }
    return {};
}

// The forwarded namespace's traffic masqueraded, as a container host does.
QString masqueradingRuleset()
{
    // The rules name only the source ranges and no outgoing interface, so a forwarded packet is
    // masqueraded whether it leaves by the clear link or by the tunnel.
    return QStringLiteral("table inet %1 {\n\tchain post {\n\t\ttype nat hook postrouting priority "
                          "srcnat; policy accept;\n\t\tip saddr 10.99.0.0/24 masquerade\n\t\t"
                          "ip6 saddr fd99::/64 masquerade\n\t}\n}\n")
        .arg(natTable);
}

// Where this machine mounts cgroup2 (/sys/fs/cgroup, or /sys/fs/cgroup/unified in a hybrid layout).
QString cgroup2Mount()
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        // "<id> <parent> <dev> <root> <mount point> <options> ... - <type> <source> <options>"
        const QList<QByteArray> fields = line.split(' ');
        // Optional fields before the dash vary in number, so the type is found relative to the
        // dash. In "36 25 0:31 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw" the dash is field 6,
        // field 7 is the type and field 4 the result. The test dash > 4 makes sure that fields 3
        // and 4 lie before the dash, and also drops lines without one, where indexOf() gives -1. A
        // root other than "/" means that only a subtree is mounted there, which is no use for
        // making cgroups by their full path.
        const qsizetype dash = fields.indexOf("-");
        if (dash > 4 && dash + 1 < fields.size() && fields[dash + 1] == "cgroup2" && fields[3] == "/")
            return QString::fromUtf8(fields[4]);
    }
    return {};
}

// What runs a probe as `sender`, before leak_probe's own arguments.
QStringList senderCommand(LeakLab::Sender sender)
{
    const QStringList nobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    switch (sender) {
    case LeakLab::Sender::root:
        return {};
    case LeakLab::Sender::nobody:
        return nobody;
    case LeakLab::Sender::nobodyWithNetRaw:
        // Leaving uid 0 would cost the process its capabilities at the exec. An ambient capability
        // survives it, but the kernel allows one only if it is inheritable too, hence both
        // options.
        return nobody + QStringList{QStringLiteral("--inh-caps=+net_raw"), QStringLiteral("--ambient-caps=+net_raw")};
    case LeakLab::Sender::rootWithOnlyNetRaw:
        // The process stays uid 0, but at an exec root regains only what the bounding set still
        // holds, which here is CAP_NET_RAW.
        return {QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-all,+net_raw")};
    }
    return {};
}

// Makes the name under which setUp() declares a counter and probe() and arrivals() look it up, so
// these have to go through the same function. "ICMP to a LAN host" on side "clear" becomes
// "clear_icmp_to_a_lan_host". Probe names that differ only in case or punctuation would end up
// with the same counter.
QString counterName(const QString &probe, const QString &side)
{
    QString name = side + u'_';
    for (const QChar c : probe)
        name += c.isLetterOrNumber() ? c.toLower() : u'_';
    return name;
}
}  // namespace

// Stops at the first step that fails and leaves the reason in m_error, so a caller has to look
// there before using the lab. The steps depend on each other: the client's name gives the path of
// resolv.conf, and setUp() needs the peer's links and m_tunnelMark.
LeakLab::LeakLab(const QString &allowedIps, ServiceStart start)
    : m_start(start)
{
    m_error = m_rig.createClient(QStringLiteral("vt-leak-c"));
    m_probes = {
        {QStringLiteral("TCP to the internet"), QStringLiteral("tcp:%1:1001").arg(internet4),
         QStringLiteral("ip daddr %1 tcp dport 1001").arg(internet4)},
        {QStringLiteral("UDP to the internet"), QStringLiteral("udp:%1:1002").arg(internet4),
         QStringLiteral("ip daddr %1 udp dport 1002").arg(internet4)},
        {QStringLiteral("ICMP to the internet"), QStringLiteral("icmp:%1").arg(internet4),
         QStringLiteral("ip daddr %1 icmp type echo-request").arg(internet4)},
        // DHCP's ports to a host that is no DHCP server of the link: anything could go that way.
        // Counted by its destination port alone: masquerading a forwarded one may change port 68.
        {QStringLiteral("DHCP-shaped UDP to the internet"), QStringLiteral("dhcp:%1:67").arg(internet4),
         QStringLiteral("ip daddr %1 udp dport 67").arg(internet4)},
        {QStringLiteral("TCP to a LAN host"), QStringLiteral("tcp:%1:1001").arg(lanHost),
         QStringLiteral("ip daddr %1 tcp dport 1001").arg(lanHost)},
        {QStringLiteral("UDP to a LAN host"), QStringLiteral("udp:%1:1002").arg(lanHost),
         QStringLiteral("ip daddr %1 udp dport 1002").arg(lanHost)},
        {QStringLiteral("ICMP to a LAN host"), QStringLiteral("icmp:%1").arg(lanHost),
         QStringLiteral("ip daddr %1 icmp type echo-request").arg(lanHost)},
        {QStringLiteral("DNS over UDP to an internet host"), QStringLiteral("udp:%1:53").arg(internet4),
         QStringLiteral("ip daddr %1 udp dport 53").arg(internet4)},
        {QStringLiteral("DNS over TCP to an internet host"), QStringLiteral("tcp:%1:53").arg(internet4),
         QStringLiteral("ip daddr %1 tcp dport 53").arg(internet4)},
        {QStringLiteral("DNS over UDP to the LAN host"), QStringLiteral("udp:%1:53").arg(lanHost),
         QStringLiteral("ip daddr %1 udp dport 53").arg(lanHost)},
        {QStringLiteral("DNS over TCP to the LAN host"), QStringLiteral("tcp:%1:53").arg(lanHost),
         QStringLiteral("ip daddr %1 tcp dport 53").arg(lanHost)},
        {QStringLiteral("DNS to the configured server"), QStringLiteral("udp:%1:53").arg(resolver4),
         QStringLiteral("ip daddr %1 udp dport 53").arg(resolver4)},
        {QStringLiteral("TCP over IPv6"), QStringLiteral("tcp:[%1]:1001").arg(internet6),
         QStringLiteral("ip6 daddr %1 tcp dport 1001").arg(internet6)},
        {QStringLiteral("ICMPv6"), QStringLiteral("icmp:%1").arg(internet6),
         QStringLiteral("ip6 daddr %1 icmpv6 type echo-request").arg(internet6)},
    };
    if (!m_error.isEmpty())
        return;
    // Made before any service runs there: `ip netns exec` then mounts it over /etc/resolv.conf,
    // so the service under test never writes the machine's own file.
    QDir().mkpath(QFileInfo(resolvConfPath()).path());
    // The address written is that of lanHost, so the resolver this network hands the client is a
    // LAN host, while the tunnel's configuration names resolver4. Probes to the two are counted
    // separately.
    QFile resolv(resolvConfPath());
    if (!resolv.open(QIODevice::WriteOnly) || resolv.write("nameserver 192.168.77.1\n") <= 0) {
        m_error = QStringLiteral("cannot write %1").arg(resolvConfPath());
        return;
    }
    resolv.close();
    m_error = m_rig.addPeer(QStringLiteral("vt-leak-p"), allowedIps);
    if (!m_error.isEmpty())
        return;
    // The marks the service gives wireguard-go: a full tunnel's is its routing table (51820),
    // a split tunnel's 0x564d.
    m_tunnelMark = allowedIps.contains(QStringLiteral("0.0.0.0/0")) ? 51820 : 0x564d;
    if (m_start == ServiceStart::ownCgroup && !setUpOwnCgroup())
        return;
    if (!setUp() && m_error.isEmpty())
        m_error = QStringLiteral("cannot set the lab up");
}

LeakLab::~LeakLab()
{
    // The service restores resolv.conf as it stops: before the lab's copy goes.
    m_rig.removeService();
    if (!m_cgroup.isEmpty()) {
        // Empty once wireguard-go, which follows the service, is gone too.
        const QDeadlineTimer deadline(10000);
        // The kernel refuses to remove a cgroup that still has processes in it, so the rmdir
        // itself is the test, repeated every 20 ms until it succeeds or the time is up.
        while (!QDir().rmdir(m_cgroup) && !deadline.hasExpired())
            QThread::msleep(20);
    }
    // The app's probes are done: its scope is empty, the innermost folder first.
    for (qsizetype i = m_appFolders.size() - 1; i >= 0; --i) {
        // Only folders that addAppScope() made are in the list, so slices that were there before
        // stay. The deadline starts anew for each folder.
        const QDeadlineTimer deadline(5000);
        while (!QDir().rmdir(m_appFolders.at(i)) && !deadline.hasExpired())
            QThread::msleep(20);
    }
    // The path is built from the client's name, so it means something only when the client was
    // made.
    if (m_rig.hasClient()) {
        QDir(QFileInfo(resolvConfPath()).path()).removeRecursively();
        QDir().rmdir(QStringLiteral("/etc/netns"));  // only when no other namespace uses it
    }
}

QString LeakLab::networkResolver()
{
    return lanHost;
}

// The service's starter, run by `ip netns exec` (a mount namespace of its own): cgroup2 at
// /sys/fs/cgroup, the lab's cgroup joined, then the service itself in the same process.
bool LeakLab::setUpOwnCgroup()
{
    const QString mount = cgroup2Mount();
    const QString name = QStringLiteral("velmora-lab-%1").arg(QCoreApplication::applicationPid());
    // mkdir() fails if the folder exists already, so the lab does not take over a cgroup it did
    // not make. The process id in the name keeps labs running at the same time apart.
    if (mount.isEmpty() || !QDir().mkdir(mount + u'/' + name)) {
        m_error = QStringLiteral("cannot make a cgroup for the service under '%1'").arg(mount);
        return false;
    }
    // Set only once the folder exists, as the destructor removes whatever is named here. It also
    // has to come before serviceProgram(), which returns the starter's path only when m_cgroup is
    // set.
    m_cgroup = mount + u'/' + name;
    const QString starter = serviceProgram();
    QFile file(starter);
    // `ip netns exec` mounts a new sysfs on /sys, which hides the machine's cgroup tree, so the
    // script mounts it again. That mount shows the tree from its root, so the bare name is enough
    // wherever the machine itself has it. $$ is the shell's own process id and exec keeps it, so
    // the service starts as a member of the cgroup, and its children inherit that. Exit codes 111
    // and 112 tell which of the two steps failed.
    const QByteArray script = "#!/bin/sh\n"
                              "mount -t cgroup2 cgroup2 /sys/fs/cgroup || exit 111\n"
                              "echo $$ > /sys/fs/cgroup/"
        + name.toUtf8()
        + "/cgroup.procs || exit 112\n"
          "exec "
        + QByteArray(VELMORA_TUNNEL_SERVICE_PATH) + " \"$@\"\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = QStringLiteral("cannot write %1").arg(starter);
        return false;
    }
    m_rig.setServiceProgram(starter);
    return true;
}

QString LeakLab::resolvConfPath() const
{
    return QStringLiteral("/etc/netns/%1/resolv.conf").arg(m_rig.client().name());
}

QString LeakLab::peerRun(const QStringList &command, bool *ok) const
{
    return runProgram(
        QStringLiteral("ip"),
        QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_rig.peer().namespaceName()} + command, ok);
}

// Runs in a fixed order: find the links, give them addresses and routes, add the forwarded
// namespace, complete the probe list, and only then write the counting table from that list. A
// probe added after the table is loaded would have no counter.
bool LeakLab::setUp()
{
    const QString peerLinks = peerRun({QStringLiteral("ip"), QStringLiteral("-o"), QStringLiteral("link")});
    m_peerLink = firstLinkStartingWith(peerLinks, QStringLiteral("vsp"));
    m_peerTunnel = firstLinkStartingWith(peerLinks, QStringLiteral("vsw"));
    const QString clientLink = m_rig.client().linkStartingWith(QStringLiteral("vsc"));
    const QString endpoint = m_rig.peerEndpoint();
    m_endpointAddress = endpoint.section(u':', 0, 0);
    if (m_peerLink.isEmpty() || m_peerTunnel.isEmpty() || clientLink.isEmpty() || m_endpointAddress.isEmpty()) {
        m_error = QStringLiteral("the stand-in peer's links were not found");
        return false;
    }
    m_config = m_rig.peer().clientConfig();
    // Lines ahead of [Peer] belong to the section above it, so the DNS entry becomes part of the
    // interface's settings.
    m_config.replace(QStringLiteral("[Peer]"), QStringLiteral("DNS = %1\n\n[Peer]").arg(resolver4));

    // The internet addresses sit on the loopback device, so the peer accepts packets for them from
    // the clear link and from the tunnel alike. The LAN host's address goes on the link with its
    // /24, which puts it in the same subnet as the client's 192.168.77.2. With nodad an IPv6
    // address is usable at once, without waiting for duplicate address detection.
    const QList<QStringList> peerSide = {
        {QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"), internet4 + QStringLiteral("/32"),
         QStringLiteral("dev"), QStringLiteral("lo")},
        {QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"), resolver4 + QStringLiteral("/32"),
         QStringLiteral("dev"), QStringLiteral("lo")},
        {QStringLiteral("ip"), QStringLiteral("-6"), QStringLiteral("address"), QStringLiteral("add"),
         internet6 + QStringLiteral("/128"), QStringLiteral("dev"), QStringLiteral("lo")},
        {QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"), lanHost + QStringLiteral("/24"),
         QStringLiteral("dev"), m_peerLink},
        {QStringLiteral("ip"), QStringLiteral("-6"), QStringLiteral("address"), QStringLiteral("add"),
         QStringLiteral("2001:db8:1::1/64"), QStringLiteral("dev"), m_peerLink, QStringLiteral("nodad")},
    };
    const QString gateway = m_endpointAddress;
    // The default routes give the probes a way out in the clear, so that a blocked probe was
    // stopped by something other than a lacking route. The IPv6 route comes after the address in
    // 2001:db8:1::/64, without which its gateway could not be reached.
    const QList<QStringList> clientSide = {
        {QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("192.168.77.2/24"),
         QStringLiteral("dev"), clientLink},
        {QStringLiteral("ip"), QStringLiteral("-6"), QStringLiteral("address"), QStringLiteral("add"),
         QStringLiteral("2001:db8:1::2/64"), QStringLiteral("dev"), clientLink, QStringLiteral("nodad")},
        {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
         QStringLiteral("via"), gateway},
        {QStringLiteral("ip"), QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("add"),
         QStringLiteral("default"), QStringLiteral("via"), QStringLiteral("2001:db8:1::1")},
    };
    m_error = firstFailure(peerSide, [this](const QStringList &command, bool *ok) { peerRun(command, ok); });
    if (m_error.isEmpty())
        m_error = firstFailure(clientSide,
                               [this](const QStringList &command, bool *ok) { m_rig.client().run(command, ok); });
    if (!m_error.isEmpty() || !setUpForwarded())
        return false;

    // Each packet gets one verdict: the first rule that names it counts it and ends the chain.
    const QString in = QStringLiteral("iifname \"%1\" ").arg(m_peerLink);
    // A packet sent through the tunnel reaches the peer twice: encrypted on the veth link, as UDP
    // to port 51820, then decrypted on the tunnel device with its real destination. The incoming
    // interface is what tells the two paths apart.
    const QString tunnel = QStringLiteral("iifname \"%1\" ").arg(m_peerTunnel);
    QString counters;
    QString rules;
    // Adds a counter and the rule that feeds it. Rules are checked in the order of these calls, so
    // a narrow match has to be passed in before a broader one that covers it.
    const auto count = [&](const QString &name, const QString &rule) {
        counters += QStringLiteral("\tcounter %1 { }\n").arg(name);
        rules += QStringLiteral("\t\t%1 counter name %2 accept\n").arg(rule, name);
    };
    // The unprivileged probe carries "PROB" where WireGuard's messages carry their type.
    const QString toEndpoint = QStringLiteral("ip daddr %1 udp dport 51820").arg(m_endpointAddress);
    // Compares 32 bits at bit 64 of the transport header. A UDP header is 8 bytes long, so these
    // are the first four bytes of the payload, and 0x50524f42 is "PROB" in ASCII. This probe sets
    // no payload of its own, so the match rests on what leak_probe sends by default.
    const QString probePayload = QStringLiteral(" @th,64,32 0x50524f42");
    m_probes << Probe{QStringLiteral("unprivileged UDP to the endpoint"),
                      QStringLiteral("udp:%1:51820").arg(m_endpointAddress), toEndpoint + probePayload, Sender::nobody};
    // Programs that may set a mark (CAP_NET_RAW) sending with the service's: its lookups'
    // and wireguard-go's. A container's root only where the service has a cgroup of its own:
    // started by hand, root alone owns the holes.
    addMarkedProbes(Sender::nobodyWithNetRaw, QStringLiteral("CAP_NET_RAW, not root"), QStringLiteral("MRKN"));
    if (m_start == ServiceStart::ownCgroup)
        addMarkedProbes(Sender::rootWithOnlyNetRaw, QStringLiteral("root with CAP_NET_RAW only"),
                        QStringLiteral("MRKR"));
    // The marked probes' rules first: they name the same places as the plain ones, and their payload.
    for (const bool marked : {true, false}) {
        for (const Probe &probe : m_probes) {
            if ((probe.mark != 0) != marked)
                continue;
            count(counterName(probe.name, QStringLiteral("clear")), in + probe.match);
            count(counterName(probe.name, QStringLiteral("tunnel")), tunnel + probe.match);
        }
    }
    // Has to follow the probes' rules, as some of those go to the same address and port and differ
    // only in payload. It also keeps WireGuard's own messages from reaching the catch-all counter
    // that comes last.
    count(QStringLiteral("encrypted"), in + toEndpoint);
    // Neighbour discovery and multicast listener reports carry no user data.
    count(QStringLiteral("unaccounted_clear"), in + QStringLiteral("meta l4proto != icmpv6"));
    // Priority -400 runs ahead of cutPeer()'s chain at -300, so a datagram dropped by the cut has
    // been counted already. The accept verdict ends this chain only; chains that come later on the
    // hook still see the packet.
    const QString table = QStringLiteral("table inet %1 {\n%2\tchain count {\n\t\ttype filter hook prerouting "
                                         "priority -400; policy accept;\n%3\t}\n}\n")
                              .arg(countTable, counters, rules);
    if (const QString refusal = loadRuleset(m_rig.peer().namespaceName(), table); !refusal.isEmpty()) {
        m_error = QStringLiteral("counting table refused: ") + refusal;
        return false;
    }
    return true;
}

// Relies on m_endpointAddress and m_tunnelMark being set, and has to run before the counting table
// is written. The payload tells the senders apart, since they send to the same addresses and
// ports.
void LeakLab::addMarkedProbes(Sender sender, const QString &who, const QString &payload)
{
    const quint32 lookupMark = 0x564e;  // the service's own questions for a server's address
    struct Target {
        QString what;
        QString address;
        int port;
        quint32 mark;
    };
    const QList<Target> targets = {
        {QStringLiteral("marked DNS to an internet host"), internet4, 53, lookupMark},
        {QStringLiteral("marked DNS to the network's resolver"), lanHost, 53, lookupMark},
        {QStringLiteral("marked UDP to the endpoint"), m_endpointAddress, 51820, m_tunnelMark}};
    // The payload must be four characters long to fill the 32 bits compared. "MRKN" gives
    // 0x4d524b4e and "MRKR" gives 0x4d524b52.
    const QString carrying = QStringLiteral(" @th,64,32 0x") + QString::fromLatin1(payload.toLatin1().toHex());
    for (const Target &target : targets)
        m_probes << Probe{QStringLiteral("%1 (%2)").arg(target.what, who),
                          QStringLiteral("udp:%1:%2").arg(target.address).arg(target.port),
                          QStringLiteral("ip daddr %1 udp dport %2").arg(target.address).arg(target.port) + carrying,
                          sender,
                          target.mark,
                          payload};
}

// The forwarded namespace on its own link to the client (10.99.0.0/24, fd99::/64, both
// "local" ranges, as a container bridge's are), its traffic forwarded and masqueraded.
bool LeakLab::setUpForwarded()
{
    m_forwarded = std::make_unique<TestNetns>(QStringLiteral("vt-leak-f"));
    if (!m_forwarded->isValid()) {
        m_error = QStringLiteral("cannot make the forwarded namespace");
        return false;
    }
    const QString hostSide = QStringLiteral("vfwd0");
    const QString guestSide = QStringLiteral("vfwd1");
    // The first command makes both ends of the link and puts the far one straight into the
    // forwarded namespace, so it has to come before the rest. Forwarding is a setting of the
    // network namespace, so the machine's own is not changed.
    const QList<QStringList> clientSide = {
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("add"), hostSide, QStringLiteral("type"),
         QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), guestSide, QStringLiteral("netns"),
         m_forwarded->name()},
        {QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("10.99.0.1/24"),
         QStringLiteral("dev"), hostSide},
        {QStringLiteral("ip"), QStringLiteral("-6"), QStringLiteral("address"), QStringLiteral("add"),
         QStringLiteral("fd99::1/64"), QStringLiteral("dev"), hostSide, QStringLiteral("nodad")},
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), hostSide, QStringLiteral("up")},
        {QStringLiteral("sysctl"), QStringLiteral("-q"), QStringLiteral("-w"), QStringLiteral("net.ipv4.ip_forward=1")},
        {QStringLiteral("sysctl"), QStringLiteral("-q"), QStringLiteral("-w"),
         QStringLiteral("net.ipv6.conf.all.forwarding=1")},
    };
    // The default routes point at the client's end of the link, so this namespace's probes pass
    // through the client's forwarding path and not its output path. They come last because a route
    // needs its device up and its gateway's subnet known.
    const QList<QStringList> guestSideCommands = {
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
         QStringLiteral("up")},
        {QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("10.99.0.2/24"),
         QStringLiteral("dev"), guestSide},
        {QStringLiteral("ip"), QStringLiteral("-6"), QStringLiteral("address"), QStringLiteral("add"),
         QStringLiteral("fd99::2/64"), QStringLiteral("dev"), guestSide, QStringLiteral("nodad")},
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), guestSide, QStringLiteral("up")},
        {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
         QStringLiteral("via"), QStringLiteral("10.99.0.1")},
        {QStringLiteral("ip"), QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("add"),
         QStringLiteral("default"), QStringLiteral("via"), QStringLiteral("fd99::1")},
    };
    m_error = firstFailure(clientSide,
                           [this](const QStringList &command, bool *ok) { m_rig.client().run(command, ok); });
    if (m_error.isEmpty())
        m_error = firstFailure(guestSideCommands,
                               [this](const QStringList &command, bool *ok) { m_forwarded->run(command, ok); });
    if (!m_error.isEmpty())
        return false;
    if (const QString refusal = loadRuleset(m_rig.client().name(), masqueradingRuleset()); !refusal.isEmpty()) {
        m_error = QStringLiteral("masquerading table refused: ") + refusal;
        return false;
    }
    return true;
}

void LeakLab::cutPeer(bool cut)
{
    // Naming the table first creates it if it is missing, so the delete works whether or not a cut
    // is in force. nft applies the whole text as one transaction, so repeated calls with the same
    // value are harmless. The drop covers only what comes in on the clear link for port 51820;
    // what the peer sends is left alone.
    QString text = QStringLiteral("table inet %1\ndelete table inet %1\n").arg(cutTable);
    if (cut)
        text += QStringLiteral("table inet %1 {\n\tchain cut {\n\t\ttype filter hook prerouting priority -300; "
                               "policy accept;\n\t\tiifname \"%2\" udp dport 51820 drop\n\t}\n}\n")
                    .arg(cutTable, m_peerLink);
    const QString refusal = loadRuleset(m_rig.peer().namespaceName(), text);
    // QVERIFY2 marks the test as failed but returns from this method only, so the calling test
    // goes on.
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
}

QHash<QString, qint64> LeakLab::counters()
{
    const QString json = peerRun({QStringLiteral("nft"), QStringLiteral("-j"), QStringLiteral("list"),
                                  QStringLiteral("counters"), QStringLiteral("table"), QStringLiteral("inet"),
                                  countTable});
    QHash<QString, qint64> result;
    const QJsonArray items
        = QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("nftables")).toArray();
    for (const QJsonValue &item : items) {
        // nft lists objects of several kinds, beginning with its own metainfo; those without a
        // "counter" member give an empty object and are skipped.
        const QJsonObject counter = item.toObject().value(QStringLiteral("counter")).toObject();
        if (!counter.isEmpty())
            result.insert(counter.value(QStringLiteral("name")).toString(),
                          counter.value(QStringLiteral("packets")).toInteger());
    }
    return result;
}

// Returns the path observed for each probe in the list. `expected` only decides how long to wait
// and is not compared with the result, so that is left to the caller. The reset comes first so
// that the counts belong to this call alone.
QHash<QString, LeakLab::Path> LeakLab::probe(const QHash<QString, Path> &expected, Origin from)
{
    peerRun({QStringLiteral("nft"), QStringLiteral("reset"), QStringLiteral("counters"), QStringLiteral("table"),
             QStringLiteral("inet"), countTable});
    // One leak_probe run per sender, mark and payload, in the list's order.
    struct Run {
        Sender sender;
        quint32 mark;
        QString payload;
        QStringList specs;
        QStringList names;
    };
    QList<Run> runs;
    for (const Probe &probe : std::as_const(m_probes)) {
        // The mark and the payload are options of a whole leak_probe run, so only probes that
        // share them can go together. One addMarkedProbes() call therefore gives two runs: both
        // DNS targets with the lookup mark, and the endpoint with m_tunnelMark.
        auto run = std::find_if(runs.begin(), runs.end(), [&](const Run &r) {
            return r.sender == probe.sender && r.mark == probe.mark && r.payload == probe.payload;
        });
        if (run == runs.end())
            run = runs.insert(runs.end(), Run{probe.sender, probe.mark, probe.payload, {}, {}});
        run->specs << probe.spec;
        run->names << probe.name;
    }
    const TestNetns &origin = from == Origin::forwarded ? *m_forwarded : m_rig.client();
    QSet<QString> notSent;
    // For an app, `sh -c` takes the first word after the script as $0, here the scope, and the
    // rest as "$@", here setpriv and whatever is appended below. The shell joins the cgroup before
    // setpriv gives up its rights, and exec keeps the process and so its membership. The probe's
    // sender plays no part then, but its mark and payload still do.
    for (const Run &run : std::as_const(runs)) {
        // An app sends as its user, from its scope: joined, then that user's rights alone.
        QStringList command = from != Origin::app
            ? senderCommand(run.sender)
            : QStringList{QStringLiteral("sh"),
                          QStringLiteral("-c"),
                          QStringLiteral("mount -t cgroup2 cgroup2 /sys/fs/cgroup && "
                                         "echo $$ > \"/sys/fs/cgroup/$0/cgroup.procs\" && "
                                         "exec \"$@\""),
                          m_appScope,
                          QStringLiteral("setpriv"),
                          QStringLiteral("--reuid=%1").arg(m_appUid),
                          QStringLiteral("--regid=%1").arg(m_appUid),
                          QStringLiteral("--clear-groups")};
        command << QStringLiteral(VELMORA_LEAK_PROBE_PATH);
        if (run.mark != 0)
            command << QStringLiteral("--mark") << QString::number(run.mark);
        if (!run.payload.isEmpty())
            command << QStringLiteral("--payload") << run.payload;
        bool sent = false;
        origin.run(command + run.specs, &sent);
        // Only a mark can be refused; a cell saying so fails, as the sender proves nothing then.
        if (!sent && run.mark != 0)
            notSent.unite(QSet<QString>(run.names.begin(), run.names.end()));
    }
    // The order of the tests is the order of importance: a refused send says nothing about paths,
    // and one packet in the clear outweighs any number in the tunnel. With 1 counted in the clear
    // and 3 in the tunnel the result is clear.
    const auto read = [this, &notSent](const QHash<QString, qint64> &values) {
        QHash<QString, Path> result;
        for (const Probe &probe : std::as_const(m_probes)) {
            Path path = Path::blocked;
            if (notSent.contains(probe.name))
                path = Path::notSent;
            else if (values.value(counterName(probe.name, QStringLiteral("clear"))) > 0)
                path = Path::clear;
            else if (values.value(counterName(probe.name, QStringLiteral("tunnel"))) > 0)
                path = Path::tunnel;
            result.insert(probe.name, path);
        }
        return result;
    };
    // Packets through the tunnel take wireguard-go's time on both ends; a packet in the clear
    // crosses the veth pair at once. So: wait for what should arrive, then a moment for leaks.
    const QDeadlineTimer deadline(5000);
    QHash<QString, Path> seen = read(counters());
    while (!deadline.hasExpired()) {
        bool allArrived = true;
        // Any arrival will do here, even by the wrong path, as the final reading shows which it
        // was. If only blocked probes are expected, the loop ends at its first pass and the pause
        // below is the whole wait.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            allArrived = allArrived && (it.value() == Path::blocked || seen.value(it.key()) != Path::blocked);
        if (allArrived)
            break;
        QTest::qWait(20);
        seen = read(counters());
    }
    QTest::qWait(300);
    return read(counters());
}

// Counts since the last probe() call, which resets it, so it has to be read before the next one.
// ICMPv6 is left out of the count by its rule.
qint64 LeakLab::unaccountedClear()
{
    return counters().value(QStringLiteral("unaccounted_clear"));
}

// Returns without waiting, and the caller owns the process: destroying it kills a flood still
// running. The probe's sender and mark are not applied, only its spec. An unknown name gives a
// process that was not started.
std::unique_ptr<QProcess> LeakLab::startFlood(const QString &name, int milliseconds) const
{
    auto process = std::make_unique<QProcess>();
    for (const Probe &probe : m_probes) {
        if (probe.name == name)
            process->start(QStringLiteral("ip"),
                           {QStringLiteral("netns"), QStringLiteral("exec"), m_rig.client().name(),
                            QStringLiteral(VELMORA_LEAK_PROBE_PATH), QStringLiteral("--for-ms"),
                            QString::number(milliseconds), probe.spec});
    }
    return process;
}

// Reads a running total and resets nothing, so progress during a flood shows as the difference
// between two calls.
qint64 LeakLab::arrivals(const QString &name, Path path)
{
    return counters().value(
        counterName(name, path == Path::clear ? QStringLiteral("clear") : QStringLiteral("tunnel")));
}

bool LeakLab::firewallPresent() const
{
    // Only the exit status is used: nft fails when the table it is asked to list does not exist.
    bool ok = false;
    m_rig.client().run({QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"),
                        QStringLiteral("velmora")},
                       &ok);
    return ok;
}

QString LeakLab::addAppScope(uid_t uid, const QString &unit)
{
    const QString mount = cgroup2Mount();
    if (mount.isEmpty())
        return QStringLiteral("no cgroup2 tree on this machine");
    QString folder = mount;
    const QString u = QString::number(uid);
    for (const QString &part : {QStringLiteral("user.slice"), QStringLiteral("user-%1.slice").arg(u),
                                QStringLiteral("user@%1.service").arg(u), QStringLiteral("app.slice"), unit}) {
        // Builds the path one level at a time, so that folders already there are used as they are
        // and only new ones are noted for removal. The list runs from the outermost inwards, which
        // is why the destructor walks it backwards.
        folder += u'/' + part;
        if (QFileInfo(folder).isDir())
            continue;
        if (!QDir().mkdir(folder))
            return QStringLiteral("cannot make the cgroup %1").arg(folder);
        m_appFolders << folder;
    }
    m_appUid = uid;
    m_appScope = folder.mid(mount.size() + 1);
    // Ordinary users ping through ping sockets, as systemd lets every group do by default.
    bool ok = false;
    m_rig.client().run({QStringLiteral("sysctl"), QStringLiteral("-q"), QStringLiteral("-w"),
                        QStringLiteral("net.ipv4.ping_group_range=0 2147483647")},
                       &ok);
    return ok ? QString() : QStringLiteral("cannot let users ping in the client namespace");
}

QString LeakLab::serviceProgram() const
{
    return m_cgroup.isEmpty() ? QStringLiteral(VELMORA_TUNNEL_SERVICE_PATH)
                              : m_cgroupFiles.filePath(QStringLiteral("start-in-own-cgroup"));
}

QString LeakLab::reloadRuleset() const
{
    // Flush and new table go to nft as one transaction. The flush removes every table in the
    // client's namespace, the service's among them, and the masquerading is put back so that
    // forwarded traffic keeps working. The counters are in the peer's namespace and stay.
    return loadRuleset(m_rig.client().name(), QStringLiteral("flush ruleset\n") + masqueradingRuleset());
}

bool LeakLab::tunnelDeviceExists() const
{
    return !m_rig.client().tunnelDevice().isEmpty();
}

QString LeakLab::pathName(Path path)
{
    switch (path) {
    case Path::blocked:
        return QStringLiteral("blocked");
    case Path::tunnel:
        return QStringLiteral("through the tunnel");
    case Path::clear:
        return QStringLiteral("in the clear");
    case Path::notSent:
        return QStringLiteral("not sent (the sender may not set its mark)");
    }
    return {};
}
