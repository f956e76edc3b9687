#include "network_setup.h"

#include "firewall_rules.h"
#include "leftovers.h"
#include "system_command.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {
const QString ipCommand = QStringLiteral("ip");
const QString srcValidMarkPath = QStringLiteral("/proc/sys/net/ipv4/conf/all/src_valid_mark");

QString family(bool ipv6)
{
    return ipv6 ? QStringLiteral("-6") : QStringLiteral("-4");
}
}  // namespace

QString NetworkSetup::runBatch(const IpBatch &batch)
{
    return runCommandWithInput(ipCommand, {batch.family, QStringLiteral("-batch"), QStringLiteral("-")}, batch.lines)
        .error;
}

NetworkSetup::NetworkSetup(QString interfaceName)
    : m_interfaceName(std::move(interfaceName))
{
}

NetworkSetup::~NetworkSetup()
{
    undo();
}

quint32 NetworkSetup::chooseFullTunnelTable(const WgQuickConfig &config)
{
    for (const WgPeer &peer : config.peers)
        for (const IpPrefix &p : peer.allowedIps)
            if (p.isDefaultRoute())
                return firstFreeTable();
    return 0;
}

// The first table from 51820 on without a route of either family, as wg-quick picks one.
quint32 NetworkSetup::firstFreeTable()
{
    // One run for both families: "root" selects all of a family's routes, each line of a
    // table other than main naming it.
    const auto listing = runCommandWithInput(ipCommand, {QStringLiteral("-batch"), QStringLiteral("-")},
                                             "route show table all root 0.0.0.0/0\n"
                                             "route show table all root ::/0\n");
    QSet<quint32> used;
    static const QRegularExpression tableWord(QStringLiteral("\\btable (\\d+)\\b"));
    for (auto match = tableWord.globalMatch(listing.output); match.hasNext();)
        used.insert(match.next().captured(1).toUInt());
    quint32 table = 51820;
    while (used.contains(table))
        ++table;
    return table;
}

// One `ip -batch` run per address family, each a few milliseconds a connect waits for (they
// were five runs): the first with the device's MTU, its IPv4 addresses and the link up, then
// each family's addresses, routes and rules.
QString NetworkSetup::apply(const WgQuickConfig &config, quint32 fullTunnelTable, quint32 wireguardMark)
{
    const QByteArray dev = m_interfaceName.toLatin1();
    QList<IpPrefix> routes;
    for (const WgPeer &peer : config.peers)
        routes << peer.allowedIps;
    quint32 table = 0;
    if (!routes.isEmpty())
        table = fullTunnelTable != 0  ? fullTunnelTable
            : m_splitTunnelTable != 0 ? m_splitTunnelTable
                                      : firstFreeTable();
    QByteArray lines[2];
    if (config.mtu > 0)
        lines[0] += "link set dev " + dev + " mtu " + QByteArray::number(config.mtu) + '\n';
    for (const IpPrefix &address : config.addresses)
        lines[address.isIPv6() ? 1 : 0] += "address add " + address.toString().toLatin1() + " dev " + dev + '\n';
    lines[0] += "link set dev " + dev + " up\n";
    for (const bool ipv6 : {false, true}) {
        if (QString e = applyFamily(ipv6, lines[ipv6 ? 1 : 0], routes, table, wireguardMark); !e.isEmpty())
            return e;
    }
    return {};
}

// A family's lines, then its routes and rules, in one `ip -batch` run: a few hundred separate runs would keep
// the service from answering anybody for seconds. "replace", because a route listed twice
// is no error. Routes on the device vanish with it; the rules are recorded for undo, all of
// them before the run, so that a run that fails half-way is undone too. Rules added later
// are looked at first, so they are added in the reverse of the order they apply in:
// - a full tunnel's: the service's own lookups of a server's name go out as wireguard-go's
//   packets do, by the main table: a dead tunnel must not swallow them (a split tunnel's
//   take the routes the configuration gives, as any program's do);
// - a full tunnel's other prefixes, before the main table's (a main-table lookup must not
//   find the link's own route for a prefix the configuration routes);
// - the main table for everything but its default route ("suppress_prefixlength 0"), for a
//   full tunnel: wg-quick's method, which keeps the local network and other specific routes;
// - the tunnel's table for every packet but wireguard-go's own;
// - looked at first, the main table for the split tunnel's marked packets.
QString NetworkSetup::applyFamily(bool ipv6, QByteArray lines, const QList<IpPrefix> &prefixes, quint32 table,
                                  quint32 wireguardMark)
{
    const QString t = QString::number(table);
    IpBatch batch{family(ipv6), std::move(lines)};
    bool everything = false;
    bool specific = false;
    for (const IpPrefix &prefix : prefixes) {
        if (prefix.isIPv6() != ipv6)
            continue;
        (prefix.isDefaultRoute() ? everything : specific) = true;
        batch.lines += QStringLiteral("route replace %1 dev %2 table %3\n")
                           .arg(prefix.toString(), m_interfaceName, t)
                           .toLatin1();
    }
    if (!everything && !specific)
        return batch.lines.isEmpty() ? QString() : runBatch(batch);
    const QString notWireguard = QStringLiteral("not fwmark %1 table %2").arg(wireguardMark).arg(t);
    QStringList rules = {notWireguard};
    if (everything) {
        rules << QStringLiteral("table main suppress_prefixlength 0");
        if (specific)
            rules << notWireguard + QStringLiteral(" suppress_prefixlength 0");
        rules << QStringLiteral("fwmark %1 table main").arg(FirewallRules::lookupMark);
    }
    // What the split tunnel sends outside the tunnel goes by the main table, whoever asks
    // for it later: the rule costs the other packets one mark comparison.
    rules << QStringLiteral("fwmark %1 table main").arg(FirewallRules::splitMark);
    // Tagged with our protocol, so that a later run can find what a killed one left.
    const QString tag = QStringLiteral(" protocol %1\n").arg(Leftovers::ruleProtocol);
    IpBatch undo{family(ipv6), {}};
    for (const QString &rule : std::as_const(rules)) {
        batch.lines += (QStringLiteral("rule add ") + rule + tag).toLatin1();
        undo.lines.prepend((QStringLiteral("rule delete ") + rule + tag).toLatin1());
    }
    m_undoIp << undo;
    if (everything && !ipv6)
        setSrcValidMark();
    return runBatch(batch);
}

// Lets reverse-path filtering see the fwmark, as wg-quick does.
void NetworkSetup::setSrcValidMark()
{
    QFile file(srcValidMarkPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString previous = QString::fromLatin1(file.readAll()).trimmed();
    file.close();
    if (previous == QLatin1String("1") || !file.open(QIODevice::WriteOnly))
        return;
    file.write("1\n");
    m_savedSrcValidMark = previous;
}

void NetworkSetup::undo()
{
    while (!m_undoIp.isEmpty()) {
        // -force: one line that fails (a rule a failed run never added) stops none of the others.
        const IpBatch batch = m_undoIp.takeLast();
        const CommandResult r = runCommandWithInput(
            ipCommand, {batch.family, QStringLiteral("-force"), QStringLiteral("-batch"), QStringLiteral("-")},
            batch.lines);
        if (!r.ok)
            qWarning().noquote() << r.error;
    }
    if (!m_savedSrcValidMark.isEmpty()) {
        QFile file(srcValidMarkPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(m_savedSrcValidMark.toLatin1() + '\n');
        m_savedSrcValidMark.clear();
    }
}
