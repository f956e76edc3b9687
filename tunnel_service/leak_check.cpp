/*
 * Sends a handful of probe packets as an ordinary program would and has nftables count those that
 * head for, or leave by, a device other than the tunnel's. run() installs two temporary counting
 * chains in the service's own table, sends the probes, lists both chains as JSON, deletes them and
 * turns the counts into a report. The probe names tie it together: each is the comment on a
 * counter rule, the key of a count and the name in the report, so countingChain(), probeNames()
 * and run() must agree on them and on when a probe is left out.
 */
#include "leak_check.h"

#include "firewall_rules.h"
#include "system_command.h"
#include "tunnel_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString chainName = QStringLiteral("leak_check");  // postrouting: what left
// Output, before any other chain of the service's: where the routing sent each probe (the
// hook names the device of that first route), whatever the table then did with it.
const QString routeChainName = QStringLiteral("leak_route");
constexpr quint16 tcpPort = 443;
constexpr quint16 udpPort = 443;
// Differs from udpPort so that the probe bound to the uplink, also UDP to the public target, falls
// under its own counter and not under "udp".
constexpr quint16 boundPort = 4433;

// Closes its descriptor on every return path of the senders below. They work out their result from
// errno in the return expression, before this destructor's close() could change it.
struct Socket {
    int fd = -1;
    explicit Socket(int value)
        : fd(value)
    {
    }
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool isIPv4(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

// Gives the address in the form the socket calls take, with length set to the size for its family.
// Whatever is not IPv4 is treated as IPv6. The IPv4 value comes in host order and is swapped; the
// IPv6 bytes are already in network order and are copied as they are.
sockaddr_storage socketAddress(const QHostAddress &address, quint16 port, socklen_t *length)
{
    sockaddr_storage storage{};
    if (isIPv4(address)) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        *length = sizeof(sockaddr_in);
    } else {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        *length = sizeof(sockaddr_in6);
    }
    return storage;
}

// A question for the root zone's NS records: any resolver answers it, and it names no one.
QByteArray dnsQuestion()
{
    return QByteArray::fromHex("5e11010000010000000000000000020001");
}

// Each sender says whether its packet went to the kernel (a refused one is no probe at all:
// the report says so rather than count it as held).
bool sendDatagram(const QHostAddress &to, quint16 port, const QByteArray &payload, const QString &device = {})
{
    Socket s(::socket(isIPv4(to) ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s.fd < 0)
        return false;
    if (!device.isEmpty()) {
        const QByteArray name = device.toLatin1();
        // Binding sends the packet by the uplink whatever the policy routing says, as a program
        // that picks its own device would. If the bind is refused nothing is sent, since an
        // unbound packet would test something else.
        if (::setsockopt(s.fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(), socklen_t(name.size())) != 0)
            return false;
    }
    socklen_t length = 0;
    const sockaddr_storage address = socketAddress(to, port, &length);
    // A send the table rejects fails with EPERM, after the counting: still sent.
    return ::sendto(s.fd, payload.constData(), size_t(payload.size()), 0, reinterpret_cast<const sockaddr *>(&address),
                    length)
        >= 0
        || errno == EPERM || errno == ECONNREFUSED || errno == ENETUNREACH || errno == EHOSTUNREACH;
}

// The SYN goes out within connect(): a non-blocking one is enough to count it.
bool sendSyn(const QHostAddress &to, quint16 port)
{
    Socket s(::socket(isIPv4(to) ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s.fd < 0)
        return false;
    socklen_t length = 0;
    const sockaddr_storage address = socketAddress(to, port, &length);
    // EINPROGRESS is the usual result, as the socket does not wait for the answer. The attempt
    // ends when the socket is closed on return.
    return ::connect(s.fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 || errno == EINPROGRESS
        || errno == EPERM || errno == ECONNREFUSED;
}

// By a raw socket, or where the service may not make one (its unit keeps no CAP_NET_RAW)
// by a ping socket, as an ordinary user's ping.
bool sendEchoRequest(const QHostAddress &to)
{
    // The request below is ICMP for IPv4 only; for an IPv6 target the probe is reported as not
    // sent.
    if (!isIPv4(to))
        return false;
    Socket s(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP));
    // Replaces the descriptor only when the raw socket failed, so no open one is lost.
    if (s.fd < 0)
        s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (s.fd < 0)
        return false;
    icmphdr echo{};
    echo.type = ICMP_ECHO;
    echo.un.echo.id = htons(0x564c);
    echo.un.echo.sequence = htons(1);
    // The one's complement sum of the header's 16-bit words.
    quint32 sum = 0;
    // The words are summed as they lie in memory, with the checksum field still zero, and the
    // result is stored the same way, so the bytes come out right on either byte order. On a
    // little-endian machine 0x0008 + 0x4c56 + 0x0100 = 0x4d5e, whose complement 0xb2a1 lies in
    // memory as a1 b2; a big-endian one gets 0x5e4d and 0xa1b2, the same two bytes.
    quint16 words[sizeof echo / 2];
    std::memcpy(words, &echo, sizeof echo);
    for (const quint16 word : words)
        sum += word;
    // Folds the carries back into the low 16 bits; a loop, because the first fold can itself
    // carry.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    echo.checksum = quint16(~sum);
    socklen_t length = 0;
    const sockaddr_storage address = socketAddress(to, 0, &length);
    return ::sendto(s.fd, &echo, sizeof echo, 0, reinterpret_cast<const sockaddr *>(&address), length) >= 0
        || errno == EPERM || errno == ENETUNREACH || errno == EHOSTUNREACH;
}

QString family(const QHostAddress &address)
{
    return isIPv4(address) ? QStringLiteral("ip") : QStringLiteral("ip6");
}

// The device of the main table's default route: where a program's packets leave without the tunnel.
QString uplinkDevice()
{
    const CommandResult route = runCommand(QStringLiteral("ip"),
                                           {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"),
                                            QStringLiteral("table"), QStringLiteral("main"),
                                            QStringLiteral("default")});
    // Takes the first device named in the output: "default dev ppp0 scope link" gives ppp0.
    // Without a default route the name is empty, and the "bound" probe is then left out of the
    // rules, the sending and the report alike.
    static const QRegularExpression device(QStringLiteral("\\bdev (\\S+)"));
    const QString name = device.match(route.output).captured(1);
    return FirewallRules::isPlainDeviceName(name) ? name : QString();
}

// The probes that belong to this run, under the same conditions as in countingChain() and run(). A
// name listed here without a counter would be reported with a count of 0, as if its packet had
// been held.
QStringList probeNames(const LeakProbes::Setup &setup, const QString &uplink)
{
    QStringList names = {QStringLiteral("tcp"), QStringLiteral("udp"), QStringLiteral("icmp")};
    if (!setup.networkResolver.isNull())
        names << QStringLiteral("dns-network");
    names << QStringLiteral("dns-public");
    if (!uplink.isEmpty())
        names << QStringLiteral("bound");
    return names;
}
}  // namespace

QString LeakProbes::countingChain(const Setup &setup, const QString &uplink)
{
    // Opens every counter rule: a packet going out by the tunnel device matches none of them, so
    // each count is of packets outside the tunnel.
    const QString outside = QStringLiteral("oifname != \"%1\" ").arg(setup.tunnelDevice);
    const QString target
        = QStringLiteral("%1 daddr %2 ").arg(family(setup.publicTarget), setup.publicTarget.toString());
    QStringList rules;
    // Adds a probe's rule to the postrouting chain and, if routed, the same rule to the output
    // chain. The two counts together tell routing from filtering: a packet routed to the uplink
    // and then dropped in a later output chain counts 1 in the second and 0 in the first.
    auto count = [&](const QString &name, const QString &match, bool routed = true) {
        const QString counted = outside + match + QStringLiteral(" counter comment \"%1\"").arg(name);
        rules << QStringLiteral("add rule inet %1 %2 %3\n").arg(FirewallRules::tableName, chainName, counted);
        if (routed)
            rules << QStringLiteral("add rule inet %1 %2 %3\n").arg(FirewallRules::tableName, routeChainName, counted);
    };
    count(QStringLiteral("tcp"), target + QStringLiteral("tcp dport %1").arg(tcpPort));
    count(QStringLiteral("udp"), target + QStringLiteral("udp dport %1").arg(udpPort));
    count(QStringLiteral("icmp"), target + QStringLiteral("icmp type echo-request"));
    if (!setup.networkResolver.isNull())
        // The network's resolver is mostly on the link, whose route stays the way there: only
        // what leaves tells.
        count(QStringLiteral("dns-network"),
              QStringLiteral("%1 daddr %2 udp dport 53")
                  .arg(family(setup.networkResolver), setup.networkResolver.toString()),
              false);
    count(QStringLiteral("dns-public"), target + QStringLiteral("udp dport 53"));
    // Bound to the uplink it is routed there by its making: only what leaves tells.
    if (!uplink.isEmpty())
        count(QStringLiteral("bound"), target + QStringLiteral("udp dport %1").arg(boundPort), false);
    // Adding a table or chain that exists already is no error, and the flushes empty chains left
    // by an interrupted run before the new rules go in, so old counts are not added to this run's.
    // Both chains accept everything: they count and decide nothing. nft applies the whole text as
    // one transaction.
    return QStringLiteral("add table inet %1\n"
                          "add chain inet %1 %2 { type filter hook postrouting priority filter; policy accept; }\n"
                          "add chain inet %1 %3 { type filter hook output priority -300; policy accept; }\n"
                          "flush chain inet %1 %2\nflush chain inet %1 %3\n")
               .arg(FirewallRules::tableName, chainName, routeChainName)
        + rules.join(QString());
}

namespace {
// The packets each named probe's counter holds in `nft -j list chain` output.
QHash<QString, qint64> countsIn(const QByteArray &nftJson, const QStringList &probeNames)
{
    QHash<QString, qint64> counted;
    const QJsonArray items = QJsonDocument::fromJson(nftJson).object().value(QStringLiteral("nftables")).toArray();
    for (const QJsonValue &item : items) {
        // The listing also holds entries that are not rules, such as the chain itself. For those,
        // value() yields empty objects and the inner loop has nothing to go through; output that
        // is not JSON ends in an empty result the same way.
        const QJsonObject rule = item.toObject().value(QStringLiteral("rule")).toObject();
        const QString name = rule.value(QStringLiteral("comment")).toString();
        for (const QJsonValue &expression : rule.value(QStringLiteral("expr")).toArray()) {
            const QJsonObject counter = expression.toObject().value(QStringLiteral("counter")).toObject();
            if (!counter.isEmpty() && probeNames.contains(name))
                counted[name] += counter.value(QStringLiteral("packets")).toInteger();
        }
    }
    return counted;
}
}  // namespace

// Builds the report from the two listings. A probe without a counter in a listing gets 0 there, so
// "dns-network" and "bound", which have no rule in the output chain, show 0 as routed outside.
// With "tcp" at 1 and 1 and "bound" at 1 and 0, the totals are 2 that left and 1 routed outside.
QJsonObject LeakProbes::reportFrom(const QByteArray &leftJson, const QByteArray &routedJson,
                                   const QStringList &probeNames, const QStringList &unsent)
{
    const QHash<QString, qint64> left = countsIn(leftJson, probeNames);
    const QHash<QString, qint64> routed = countsIn(routedJson, probeNames);
    QJsonArray probes;
    qint64 total = 0;
    qint64 routedTotal = 0;
    for (const QString &name : probeNames) {
        QJsonObject probe{{TunnelProtocol::LeakCheck::name, name},
                          {TunnelProtocol::LeakCheck::outside, left.value(name)},
                          {TunnelProtocol::LeakCheck::routedOutside, routed.value(name)}};
        // The sent field appears only when it is false; its absence means the packet went to the
        // kernel. It keeps a 0 that comes from a probe never sent from being read as one that was
        // held.
        if (unsent.contains(name))
            probe.insert(TunnelProtocol::LeakCheck::sent, false);
        probes << probe;
        total += left.value(name);
        routedTotal += routed.value(name);
    }
    return {{TunnelProtocol::LeakCheck::probes, probes},
            {TunnelProtocol::LeakCheck::outside, total},
            {TunnelProtocol::LeakCheck::routedOutside, routedTotal}};
}

LeakProbes::Result LeakProbes::run(const Setup &setup)
{
    // The name is put into the nft rules as text, so it has to be a plain device name before
    // anything is built from it.
    if (!FirewallRules::isPlainDeviceName(setup.tunnelDevice))
        return {{}, QStringLiteral("no tunnel device to check")};
    const QString uplink = uplinkDevice();
    const QString nft = QStringLiteral("nft");
    // The counters must be in place before the first probe goes out. If they cannot be made, the
    // check ends here with nothing sent.
    if (const CommandResult made = runCommandWithInput(nft, {QStringLiteral("-f"), QStringLiteral("-")},
                                                       countingChain(setup, uplink).toLatin1());
        !made.ok)
        return {{}, QStringLiteral("leak check: cannot count: %1").arg(made.error)};
    QStringList unsent;
    const auto sent = [&unsent](const char *name, bool ok) {
        if (!ok)
            unsent << QString::fromLatin1(name);
    };
    sent("tcp", sendSyn(setup.publicTarget, tcpPort));
    sent("udp", sendDatagram(setup.publicTarget, udpPort, QByteArrayLiteral("velmora leak check")));
    sent("icmp", sendEchoRequest(setup.publicTarget));
    if (!setup.networkResolver.isNull())
        sent("dns-network", sendDatagram(setup.networkResolver, 53, dnsQuestion()));
    sent("dns-public", sendDatagram(setup.publicTarget, 53, dnsQuestion()));
    if (!uplink.isEmpty())
        sent("bound", sendDatagram(setup.publicTarget, boundPort, QByteArrayLiteral("velmora leak check"), uplink));
    // Every probe is counted as it is sent (the postrouting hook runs within the send call).
    const auto list = [&nft](const QString &chain) {
        return runCommand(nft,
                          {QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("chain"),
                           QStringLiteral("inet"), FirewallRules::tableName, chain});
    };
    const CommandResult listing = list(chainName);
    const CommandResult routedListing = list(routeChainName);
    // Runs after both listings, since deleting the chains discards their counts, and before the
    // listings are judged, so that a failed read leaves no chains behind. Each chain is flushed
    // first and then deleted.
    runCommandWithInput(nft, {QStringLiteral("-f"), QStringLiteral("-")},
                        QStringLiteral("flush chain inet %1 %2\ndelete chain inet %1 %2\n"
                                       "flush chain inet %1 %3\ndelete chain inet %1 %3\n")
                            .arg(FirewallRules::tableName, chainName, routeChainName)
                            .toLatin1());
    if (!listing.ok || !routedListing.ok)
        return {{}, QStringLiteral("leak check: cannot read the counts: %1%2").arg(listing.error, routedListing.error)};
    return {reportFrom(listing.output.toUtf8(), routedListing.output.toUtf8(), probeNames(setup, uplink), unsent), {}};
}
