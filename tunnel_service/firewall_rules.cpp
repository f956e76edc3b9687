#include "firewall_rules.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
// Private ranges, link-local and local multicast (printers and file shares announce
// themselves there): what "Allow local network" lets through.
const QString localNetworks4 = QStringLiteral(
    "{ 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/24, 239.255.255.250 }");
const QString localNetworks6 = QStringLiteral("{ fe80::/10, fc00::/7, ff02::/16 }");
const QString localSources4 = QStringLiteral("{ 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16 }");
const QString localSources6 = QStringLiteral("{ fe80::/10, fc00::/7 }");
const QString dhcpServers4 = QStringLiteral(
    "{ 255.255.255.255, 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 100.64.0.0/10 }");

bool isIPv4(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

// The canonical text of an address, without an IPv6 scope (nft does not take one).
QString addressText(const QHostAddress &address)
{
    if (isIPv4(address))
        return address.toString();
    return QHostAddress(address.toIPv6Address()).toString();
}

QString family(const QHostAddress &address)
{
    return isIPv4(address) ? QStringLiteral("ip") : QStringLiteral("ip6");
}

QString markText(quint32 mark)
{
    return QStringLiteral("0x%1").arg(mark, 8, 16, QLatin1Char('0'));
}

QString quoted(const QString &device)
{
    return u'"' + device + u'"';
}

// Kept by every blocking mode: without DHCP the machine loses its address, without
// neighbour discovery IPv6 stops working on the link, and neither carries user data.
// Loopback comes first, in the chains' device map.
void addHousekeeping(QStringList &out, QStringList &in)
{
    // A DHCP client talks to a server on its link: by broadcast, or to the server's local
    // address when it renews. Port 67 anywhere else would carry anything past the table.
    out << QStringLiteral("ip daddr %1 udp sport 68 udp dport 67 accept").arg(dhcpServers4)
        << QStringLiteral("ip6 saddr fe80::/10 udp sport 546 udp dport 547 accept")
        << QStringLiteral("icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } accept");
    in << QStringLiteral("udp sport 67 udp dport 68 accept") << QStringLiteral("udp sport 547 udp dport 546 accept")
       << QStringLiteral(
              "icmpv6 type { nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert, nd-redirect } accept");
}

// What a packet must carry to use a hole besides its mark: the service's (or wireguard-go's)
// socket. Root's, and where the service has a cgroup of its own, a socket made in it.
QString ownerMatch(const FirewallOwner &owner)
{
    QString match = QStringLiteral("meta skuid 0");
    if (!owner.cgroup.isEmpty() && FirewallRules::isPlainCgroupPath(owner.cgroup))
        match += QStringLiteral(" socket cgroupv2 level %1 \"%2\"").arg(owner.level).arg(owner.cgroup);
    return match;
}

// The service's own lookups of a server's host name: marked questions from its sockets to
// the resolvers it asks, and the answers to them (to a socket carrying the mark), wherever
// DNS is blocked otherwise. UDP only: the lookup never falls back to TCP.
void addOwnLookups(const FirewallPolicy &policy, QStringList &out, QStringList &in)
{
    QStringList servers4;
    QStringList servers6;
    for (const QHostAddress &server : policy.lookupServers)
        (isIPv4(server) ? servers4 : servers6) << addressText(server);
    const QString mark = markText(FirewallRules::lookupMark);
    const QString owner = ownerMatch(policy.owner);
    if (!servers4.isEmpty())
        out << QStringLiteral("meta mark %1 %2 ip daddr { %3 } udp dport 53 accept")
                   .arg(mark, owner, servers4.join(QStringLiteral(", ")));
    if (!servers6.isEmpty())
        out << QStringLiteral("meta mark %1 %2 ip6 daddr { %3 } udp dport 53 accept")
                   .arg(mark, owner, servers6.join(QStringLiteral(", ")));
    if (!policy.lookupServers.isEmpty())
        in << QStringLiteral("udp sport 53 socket mark %1 accept").arg(mark);
}

// The encrypted packets, the bulk of all while the tunnel carries traffic: decided by the
// chains' first rules. Only wireguard-go's packets go out: the tunnel's mark from the
// owner's sockets (a mark alone, another program with CAP_NET_RAW may set). What comes
// back is for a socket carrying the mark: the replies, and ICMP errors about the tunnel's
// own packets (path MTU, unreachable), which the socket lookup finds by the packet they
// quote. So no rule needs conntrack, which would cost every packet of the machine a
// lookup. The kernel's WireGuard sends from no socket: its replies are known by the mark
// its packets left on their connection.
void addEndpointHoles(const FirewallTunnel &tunnel, const FirewallOwner &owner, QStringList &out, QStringList &in)
{
    const QString mark = markText(tunnel.mark);
    const QString sender = tunnel.sentByKernel ? QString() : ownerMatch(owner) + u' ';
    const QString remembered = tunnel.sentByKernel ? QStringLiteral(" ct mark set meta mark") : QString();
    for (const FirewallEndpoint &endpoint : tunnel.endpoints) {
        const QString f = family(endpoint.address);
        const QString address = addressText(endpoint.address);
        const QString port = QString::number(endpoint.port);
        out << QStringLiteral("meta mark %1 %2%3 daddr %4 udp dport %5%6 accept")
                   .arg(mark, sender, f, address, port, remembered);
        in << (tunnel.sentByKernel
                   ? QStringLiteral("ct mark %1 %2 saddr %3 udp sport %4 accept").arg(mark, f, address, port)
                   : QStringLiteral("%1 saddr %2 udp sport %3 socket mark %4 accept").arg(f, address, port, mark));
    }
    if (tunnel.endpoints.isEmpty())
        return;
    in << (tunnel.sentByKernel ? QStringLiteral("ct mark %1 ct state related accept").arg(mark)
                               : QStringLiteral("meta l4proto { icmp, ipv6-icmp } socket mark %1 accept").arg(mark));
}

// Unmarked packets to the endpoints are refused, through the tunnel too, and before a LAN
// allowance could take them.
void addEndpointRefusals(const FirewallTunnel &tunnel, QStringList &rules)
{
    for (const FirewallEndpoint &endpoint : tunnel.endpoints)
        rules << QStringLiteral("%1 daddr %2 udp dport %3 reject")
                     .arg(family(endpoint.address), addressText(endpoint.address), QString::number(endpoint.port));
}

// Port 53 outside the tunnel: rejected everywhere (a LAN resolver must not see the queries,
// so before the LAN allowance), or for a split tunnel only to the configuration's servers.
void addDnsRefusal(const FirewallTunnel *tunnel, bool split, QStringList &rules)
{
    if (!split) {
        rules << QStringLiteral("meta l4proto { tcp, udp } th dport 53 reject");
        return;
    }
    for (const QHostAddress &server : tunnel->dnsServers)
        rules << QStringLiteral("%1 daddr %2 meta l4proto { tcp, udp } th dport 53 reject")
                     .arg(family(server), addressText(server));
}

// Out of the tunnel device, where most packets leave: one jump from the chains, then the
// endpoints refused, DNS only to the configuration's servers (a split tunnel's DNS flows
// there as any other), and the rest accepted.
QString tunnelChains(const FirewallTunnel &tunnel, bool split)
{
    QStringList tunnelOut;
    addEndpointRefusals(tunnel, tunnelOut);
    QString text;
    if (!split) {
        tunnelOut << QStringLiteral("meta l4proto { tcp, udp } th dport 53 goto tunnel_dns");
        QStringList dns;
        for (const QHostAddress &server : tunnel.dnsServers)
            dns << QStringLiteral("%1 daddr %2 accept").arg(family(server), addressText(server));
        dns << QStringLiteral("reject");
        text += QStringLiteral("\tchain tunnel_dns {\n\t\t") + dns.join(QStringLiteral("\n\t\t"))
            + QStringLiteral("\n\t}\n");
    }
    tunnelOut << QStringLiteral("accept");
    return QStringLiteral("\tchain tunnel_out {\n\t\t") + tunnelOut.join(QStringLiteral("\n\t\t"))
        + QStringLiteral("\n\t}\n") + text;
}

// A split tunnel's prefixes, kept from leaving (or arriving) by any other way than the tunnel.
void addRoutedPrefixes(const FirewallTunnel &tunnel, QStringList &out, QStringList &in)
{
    QStringList prefixes4;
    QStringList prefixes6;
    for (const FirewallPrefix &prefix : tunnel.routed)
        (isIPv4(prefix.address) ? prefixes4 : prefixes6)
            << addressText(prefix.address) + u'/' + QString::number(prefix.length);
    if (!prefixes4.isEmpty()) {
        out << QStringLiteral("ip daddr { %1 } reject").arg(prefixes4.join(QStringLiteral(", ")));
        in << QStringLiteral("ip saddr { %1 } drop").arg(prefixes4.join(QStringLiteral(", ")));
    }
    if (!prefixes6.isEmpty()) {
        out << QStringLiteral("ip6 daddr { %1 } reject").arg(prefixes6.join(QStringLiteral(", ")));
        in << QStringLiteral("ip6 saddr { %1 } drop").arg(prefixes6.join(QStringLiteral(", ")));
    }
}

QString cgroupMatch(uint uid, const FirewallCgroup &group)
{
    return QStringLiteral("meta skuid %1 socket cgroupv2 level %2 \"%3\"").arg(uid).arg(group.level).arg(group.path);
}

bool isUsable(const FirewallCgroup &group)
{
    return group.level > 0 && group.level < 64 && FirewallRules::isPlainCgroupPath(group.path);
}

// The split tunnel's chains. Its mark is decided in a route chain, before the kernel's
// routing looks at it again: a marked packet leaves by the main table, from the uplink's
// address (masqueraded: its socket had picked the tunnel's), its DNS to the tunnel's
// resolvers sent to the network's instead; the connection keeps the mark, put back on its
// replies before the reverse-path check (which src_valid_mark lets see it).
QString splitChains(const FirewallPolicy &policy, const FirewallTunnel *tunnel, bool device)
{
    const QString mark = markText(FirewallRules::splitMark);
    const QString set = QStringLiteral("meta mark set %1 ct mark set %1").arg(mark);
    QStringList marking = {QStringLiteral("meta mark %1 meta mark set 0x0").arg(mark)};
    for (const FirewallSplit::Excluding &user : policy.split.excluding)
        for (const FirewallCgroup &group : user.outside)
            if (isUsable(group))
                marking << cgroupMatch(user.uid, group) + u' ' + set;
    for (const FirewallSplit::Choosing &user : policy.split.choosing) {
        // Loopback stays loopback; other marks (a tunnel's own) are left alone.
        const QString outside = QStringLiteral("oif != \"lo\" meta mark 0x0 ") + set;
        for (const FirewallCgroup &group : user.inside)
            if (isUsable(group))
                marking << cgroupMatch(user.uid, group) + QStringLiteral(" return");
        for (const FirewallCgroup &group : user.outside)
            if (isUsable(group))
                marking << cgroupMatch(user.uid, group) + u' ' + outside;
        if (isUsable(user.appSlice))
            marking << cgroupMatch(user.uid, user.appSlice) + QStringLiteral(" return");
        marking << QStringLiteral("meta skuid %1 ").arg(user.uid) + outside;
    }
    QString text = QStringLiteral("\tchain split_mark {\n\t\ttype route hook output priority mangle; policy accept;\n");
    for (const QString &rule : std::as_const(marking))
        text += QStringLiteral("\t\t") + rule + u'\n';
    text += QStringLiteral("\t}\n\tchain split_replies {\n\t\ttype filter hook prerouting priority mangle; "
                           "policy accept;\n\t\tct mark %1 meta mark set %1\n\t}\n")
                .arg(mark);
    if (!device)
        return text;
    text += QStringLiteral("\tchain split_source {\n\t\ttype nat hook postrouting priority srcnat; policy accept;\n"
                           "\t\tmeta mark %1 oif != \"lo\" masquerade\n\t}\n")
                .arg(mark);
    QStringList dns;
    QStringList families;  // the first of a family's network resolvers answers
    for (const QHostAddress &network : policy.lookupServers) {
        QStringList servers;
        for (const QHostAddress &server : tunnel->dnsServers)
            if (isIPv4(server) == isIPv4(network))
                servers << addressText(server);
        if (servers.isEmpty() || families.contains(family(network)))
            continue;
        families << family(network);
        dns << QStringLiteral("meta mark %1 %2 daddr { %3 } meta l4proto { tcp, udp } th dport 53 dnat %2 to %4")
                   .arg(mark, family(network), servers.join(QStringLiteral(", ")), addressText(network));
    }
    if (!dns.isEmpty())
        text += QStringLiteral("\tchain split_dns {\n\t\ttype nat hook output priority -100; policy accept;\n\t\t")
            + dns.join(QStringLiteral("\n\t\t")) + QStringLiteral("\n\t}\n");
    return text;
}

// What happens to a packet no rule took.
enum class Rest { drop, reject, accept };

QString chain(const QString &name, const QString &hook, const QStringList &rules, Rest rest)
{
    QString text = QStringLiteral("\tchain %1 {\n\t\ttype filter hook %2 priority filter; policy %3;\n")
                       .arg(name, hook, rest == Rest::accept ? QStringLiteral("accept") : QStringLiteral("drop"));
    for (const QString &rule : rules)
        text += QStringLiteral("\t\t") + rule + u'\n';
    // Rejected rather than dropped on the way out: programs learn at once, instead of waiting.
    // Counted, as what the policy drops is: the diagnostics report shows how much was blocked.
    if (rest == Rest::reject)
        text += QStringLiteral("\t\tcounter reject\n");
    else if (rest == Rest::drop)
        text += QStringLiteral("\t\tcounter\n");
    return text + QStringLiteral("\t}\n");
}

// The table's body: chains ordered so that what the packets of a working tunnel meet is
// decided by a chain's first rule or two (the encrypted packets, then a map of loopback and
// the tunnel device), and what would leak is decided before any allowance could take it.
QString body(const FirewallPolicy &policy)
{
    QStringList out;
    QStringList in;
    // Forwarded packets follow the machine's own rules, less what only the machine needs
    // (loopback, DHCP, neighbour discovery, the service's marked packets); without the
    // chain, a container's traffic left in the clear while the machine's own was blocked.
    QStringList forward;
    std::optional<FirewallTunnel> tunnel;
    if (policy.mode == FirewallPolicy::Mode::tunnel) {
        tunnel = policy.tunnel;
        if (tunnel && !tunnel->device.isEmpty() && !FirewallRules::isPlainDeviceName(tunnel->device))
            tunnel.reset();  // never happens with our names; then nothing of it is let through
    }
    const bool device = tunnel && !tunnel->device.isEmpty();
    const bool split = tunnel && !tunnel->routesEverything && !policy.blockWithoutTunnel;
    if (tunnel)
        addEndpointHoles(*tunnel, policy.owner, out, in);
    // Only the split tunnel's chain marks (a socket's own mark is cleared there): what it
    // sends outside the tunnel leaves, DNS too, while everything else is blocked. Before the
    // device map: the output hook still names the device the packet was first routed to
    // (the tunnel) after the mark sent it elsewhere. Absent in the common case.
    const bool splitting = policy.mode != FirewallPolicy::Mode::open && !policy.split.isEmpty();
    if (splitting) {
        out << QStringLiteral("meta mark %1 accept").arg(markText(FirewallRules::splitMark));
        in << QStringLiteral("ct mark %1 accept").arg(markText(FirewallRules::splitMark));
    }
    if (device) {
        const QString name = quoted(tunnel->device);
        out << QStringLiteral("oifname vmap { \"lo\" : accept, %1 : goto tunnel_out }").arg(name);
        in << QStringLiteral("iifname vmap { \"lo\" : accept, %1 : accept }").arg(name);
        forward << QStringLiteral("oifname %1 goto tunnel_out").arg(name);
    } else {
        out << QStringLiteral("oif \"lo\" accept");
        in << QStringLiteral("iif \"lo\" accept");
    }
    addHousekeeping(out, in);
    addOwnLookups(policy, out, in);
    if (tunnel) {
        addEndpointRefusals(*tunnel, out);
        addEndpointRefusals(*tunnel, forward);
    }
    if (policy.mode == FirewallPolicy::Mode::tunnel) {
        addDnsRefusal(tunnel ? &*tunnel : nullptr, split, out);
        addDnsRefusal(tunnel ? &*tunnel : nullptr, split, forward);
    }
    if (device)  // after the refusals: a query from the tunnel's side to a forwarded host is one too
        forward << QStringLiteral("iifname %1 accept").arg(quoted(tunnel->device));
    // Before the LAN allowance: a prefix the configuration names (10.64.0.0/16, say) is the
    // tunnel's even where it lies inside a local range.
    if (split) {
        addRoutedPrefixes(*tunnel, out, in);
        addRoutedPrefixes(*tunnel, forward, forward);
    }
    if (policy.mode == FirewallPolicy::Mode::tunnel && policy.allowLocalNetwork) {
        out << QStringLiteral("ip daddr %1 accept").arg(localNetworks4)
            << QStringLiteral("ip6 daddr %1 accept").arg(localNetworks6);
        in << QStringLiteral("ip saddr %1 accept").arg(localSources4)
           << QStringLiteral("ip6 saddr %1 accept").arg(localSources6);
        // Both ends local: a container reaching the LAN, and the answers. A local source
        // alone would let a container's traffic to the internet through.
        forward << QStringLiteral("ip saddr %1 ip daddr %1 accept").arg(localSources4)
                << QStringLiteral("ip6 saddr %1 ip6 daddr %1 accept").arg(localSources6);
    }
    QString text = QStringLiteral("table inet %1 {\n").arg(FirewallRules::tableName);
    if (device)  // first: the chains that jump there refer to them
        text += tunnelChains(*tunnel, split);
    if (splitting)
        text += splitChains(policy, tunnel ? &*tunnel : nullptr, device);
    text += chain(QStringLiteral("output"), QStringLiteral("output"), out, split ? Rest::accept : Rest::reject);
    text += chain(QStringLiteral("input"), QStringLiteral("input"), in, split ? Rest::accept : Rest::drop);
    if (!policy.forwardedBypass)
        text += chain(QStringLiteral("forward"), QStringLiteral("forward"), forward, split ? Rest::accept : Rest::drop);
    return text + QStringLiteral("}\n");
}
}  // namespace

bool FirewallRules::isPlainDeviceName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,15}$"));
    return plain.match(name).hasMatch();
}

bool FirewallRules::isPlainCgroupPath(const QString &path)
{
    // Components of letters, digits and what unit names hold ("\x2d" escapes included);
    // never a quote, a space or a line break, which would end nft's quoted string.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.@:\\\\-]+(/[A-Za-z0-9_.@:\\\\-]+)*$"));
    return path.size() <= 1024 && plain.match(path).hasMatch();
}

QString FirewallRules::removal()
{
    return QStringLiteral("table inet %1\ndelete table inet %1\n").arg(tableName);
}

QString FirewallRules::transaction(const FirewallPolicy &policy)
{
    const QString text = removal();
    return policy.mode == FirewallPolicy::Mode::open ? text : text + body(policy);
}

QString FirewallRules::creation(const FirewallPolicy &policy)
{
    return QStringLiteral("create table inet %1\n").arg(tableName) + body(policy);
}
