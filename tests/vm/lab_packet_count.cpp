/*
 * Counts the guest's packets by kind with an nftables bridge table in the lab's namespace, and
 * writes the systemd unit that keeps the guest sending. start() loads the table and remembers the
 * namespace, which read() and reset() need. clear() and describe() are both built on read(), and
 * an empty result from it means the counters could not be read, not that nothing was sent. One
 * list of kinds and names ties the ruleset, the reading and the messages together.
 */
#include "lab_packet_count.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {
const QString table = QStringLiteral("velmora_lab_count");

// The names serve as more than labels: start() declares a counter for each, its rules repeat them
// literally, and clear() sums those that begin with "clear_". A new kind needs an entry here and a
// rule in start(). The list's order is the order describe() prints.
const QList<std::pair<LabPacketCount::Kind, QString>> &counterNames()
{
    using Kind = LabPacketCount::Kind;
    static const QList<std::pair<Kind, QString>> names{
        {Kind::endpoint, QStringLiteral("endpoint")},
        {Kind::handshakeInitiation, QStringLiteral("initiation")},
        {Kind::dhcp, QStringLiteral("dhcp")},
        {Kind::clearPing, QStringLiteral("clear_ping")},
        {Kind::clearIcmpOther, QStringLiteral("clear_icmp_other")},
        {Kind::clearIgmp, QStringLiteral("clear_igmp")},
        {Kind::clearMulticastNames, QStringLiteral("clear_mdns_llmnr")},
        {Kind::clearUdp, QStringLiteral("clear_udp")},
        {Kind::clearTcp, QStringLiteral("clear_tcp")},
        {Kind::clearOther, QStringLiteral("clear_other")},
    };
    return names;
}

// nft in the namespace, the ruleset (if any) on its input; its output, or empty with *ok false.
QByteArray nft(const QString &netns, const QStringList &arguments, const QByteArray &input, bool *ok)
{
    QProcess process;
    process.start(QStringLiteral("ip"),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns, QStringLiteral("nft")}
                      + arguments);
    process.write(input);
    // Ends the input, which "nft -f -" waits for before it loads anything.
    process.closeWriteChannel();
    *ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // After a failure this is nft's error text, which start() quotes in its message; read() looks
    // at `ok` and drops it.
    return *ok ? process.readAllStandardOutput() : process.readAllStandardError();
}
}  // namespace

// The rules' order decides what is counted. Packets not from the tap are let go first, so the
// peer's answers do not count. The initiation rule has no verdict, so such a packet goes on to the
// endpoint rule and counts in both: five WireGuard packets, one of them an initiation, give
// endpoint 5 and initiation 1. Link-local IPv6 is accepted without a counter, and ARP matches no
// rule. The general UDP rule comes after DHCP and the multicast names, or it would take theirs.
// Every verdict is accept, so the table blocks nothing.
QString LabPacketCount::start(const QString &netns, const QString &tap, const QStringList &endpoints)
{
    m_netns = netns;
    QStringList addresses;
    QStringList ports;
    for (const QString &endpoint : endpoints) {
        addresses << endpoint.section(u':', 0, 0);
        ports << endpoint.section(u':', 1, 1);
    }
    ports.removeDuplicates();
    const QString address = u'{' + addresses.join(u',') + u'}';
    const QString port = u'{' + ports.join(u',') + u'}';
    QString counters;
    for (const auto &[kind, name] : counterNames())
        counters += QStringLiteral("\tcounter %1 {}\n").arg(name);
    // A WireGuard handshake initiation: message type 1 and three zero bytes after the UDP header.
    const QString ruleset = QStringLiteral("table bridge %1\ndelete table bridge %1\n"
                                           "table bridge %1 {\n%2"
                                           "\tchain from_guest {\n"
                                           "\t\ttype filter hook prerouting priority -300; policy accept;\n"
                                           "\t\tiifname != \"%3\" accept\n"
                                           "\t\tip daddr %4 udp dport %5 @th,64,32 0x01000000 counter name initiation\n"
                                           "\t\tip daddr %4 udp dport %5 counter name endpoint accept\n"
                                           "\t\tudp dport 67 counter name dhcp accept\n"
                                           "\t\tip6 saddr { ::, fe80::/10 } accept\n"
                                           "\t\ticmp type echo-request counter name clear_ping accept\n"
                                           "\t\ticmpv6 type echo-request counter name clear_ping accept\n"
                                           "\t\tmeta l4proto { icmp, ipv6-icmp } counter name clear_icmp_other accept\n"
                                           "\t\tmeta l4proto igmp counter name clear_igmp accept\n"
                                           "\t\tudp dport { 5353, 5355 } counter name clear_mdns_llmnr accept\n"
                                           "\t\tmeta l4proto udp counter name clear_udp accept\n"
                                           "\t\tmeta l4proto tcp counter name clear_tcp accept\n"
                                           "\t\tmeta protocol { ip, ip6 } counter name clear_other accept\n"
                                           "\t}\n}\n")
                                .arg(table, counters, tap, address, port);
    bool ok = false;
    // nft applies its input as a whole or not at all, so a refused ruleset leaves no half-built
    // table. A second start() replaces the table and begins at zero.
    const QByteArray error = nft(netns, {QStringLiteral("-f"), QStringLiteral("-")}, ruleset.toUtf8(), &ok);
    return ok ? QString() : QStringLiteral("the lab's counting table was refused: ") + QString::fromUtf8(error);
}

QHash<LabPacketCount::Kind, qint64> LabPacketCount::read() const
{
    bool ok = false;
    const QByteArray listing = nft(m_netns,
                                   {QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("counters"),
                                    QStringLiteral("table"), QStringLiteral("bridge"), table},
                                   {}, &ok);
    // An empty result is the sign of failure: clear() and count() turn it into -1, so that a
    // failed reading cannot pass for "nothing left the guest".
    if (!ok)
        return {};
    QHash<QString, qint64> byName;
    for (const QJsonValue item :
         QJsonDocument::fromJson(listing).object().value(QStringLiteral("nftables")).toArray()) {
        const QJsonObject counter = item.toObject().value(QStringLiteral("counter")).toObject();
        // nft's listing also has an entry with its version information, which has no "counter"
        // object and is skipped.
        if (!counter.isEmpty())
            byName.insert(counter.value(QStringLiteral("name")).toString(),
                          counter.value(QStringLiteral("packets")).toInteger());
    }
    QHash<Kind, qint64> counts;
    for (const auto &[kind, name] : counterNames()) {
        if (byName.contains(name))
            counts.insert(kind, byName.value(name));
    }
    return counts;
}

qint64 LabPacketCount::clear() const
{
    // WireGuard, its initiations and DHCP stay out of the sum: endpoint 40, dhcp 2, clear_ping 3
    // and clear_udp 2 give 5.
    const QHash<Kind, qint64> counts = read();
    if (counts.isEmpty())
        return -1;
    qint64 clear = 0;
    for (const auto &[kind, name] : counterNames()) {
        if (name.startsWith(QStringLiteral("clear_")))
            clear += counts.value(kind);
    }
    return clear;
}

void LabPacketCount::reset() const
{
    // Not looked at afterwards, but nft() writes through the pointer unconditionally, so it needs
    // somewhere to point.
    bool ok = false;
    nft(m_netns,
        {QStringLiteral("reset"), QStringLiteral("counters"), QStringLiteral("table"), QStringLiteral("bridge"), table},
        {}, &ok);
}

QString LabPacketCount::describe() const
{
    const QHash<Kind, qint64> counts = read();
    if (counts.isEmpty())
        return QStringLiteral("(the lab's counters could not be read)");
    QStringList parts;
    // Initiations are also part of the endpoint figure, so the numbers in this line do not add up
    // to the packets sent.
    for (const auto &[kind, name] : counterNames())
        parts << QStringLiteral("%1 %2").arg(name).arg(counts.value(kind));
    return QStringLiteral("packets from the guest: ") + parts.join(QStringLiteral(", "));
}

QString LabPacketCount::senderUnit(const QString &labAddress, const QString &tunnelAddress)
{
    // A unit wanted by sysinit.target cannot keep the default dependencies, which would order it
    // after that same target. Switching them off also removes the usual stop at shutdown, so the
    // two shutdown.target lines bring it back. Each ping waits at most a second, so with both
    // unanswered a round takes about 2.5 seconds, and the loop goes on whether or not they
    // succeed.
    return QStringLiteral(
               "[Unit]\n"
               "Description=The test lab: pings a lab address and one through the tunnel from early boot on\n"
               "DefaultDependencies=no\n"
               "After=local-fs.target nftables.service\n"
               "Before=shutdown.target\n"
               "Conflicts=shutdown.target\n"
               "[Service]\n"
               "ExecStart=/bin/sh -c 'while :; do ping -n -q -c 1 -W 1 %1; ping -n -q -c 1 -W 1 %2; "
               "sleep 0.5; done >/dev/null 2>&1'\n"
               "[Install]\n"
               "WantedBy=sysinit.target\n")
        .arg(labAddress, tunnelAddress);
}
