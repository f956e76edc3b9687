#include "network_setup.h"

#include "firewall_rules.h"
#include "leftovers.h"
#include "system_command.h"

#include <QDebug>
#include <QFile>

namespace {
const QString ipCommand = QStringLiteral("ip");
const QString srcValidMarkPath = QStringLiteral("/proc/sys/net/ipv4/conf/all/src_valid_mark");

QString family(bool ipv6)
{
    return ipv6 ? QStringLiteral("-6") : QStringLiteral("-4");
}

bool resolvedIsRunning()
{
    return commandExists(QStringLiteral("resolvectl"))
        && QFile::exists(QStringLiteral("/run/systemd/resolve/io.systemd.Resolve"));
}
}  // namespace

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
    bool wantsDefault = false;
    for (const WgPeer &peer : config.peers)
        for (const IpPrefix &p : peer.allowedIps)
            wantsDefault = wantsDefault || p.isDefaultRoute();
    if (!wantsDefault)
        return 0;
    for (quint32 table = 51820; table < 51820 + 1000; ++table) {
        const QString t = QString::number(table);
        const auto v4 = runCommand(
            ipCommand,
            {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"), t});
        const auto v6 = runCommand(
            ipCommand,
            {QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"), t});
        if (v4.output.trimmed().isEmpty() && v6.output.trimmed().isEmpty())
            return table;
    }
    return 51820;
}

QString NetworkSetup::runIp(const QStringList &arguments)
{
    const CommandResult r = runCommand(ipCommand, arguments);
    return r.ok ? QString() : r.error;
}

QString NetworkSetup::apply(const WgQuickConfig &config, quint32 fullTunnelTable)
{
    const QString dev = m_interfaceName;
    if (config.mtu > 0) {
        if (QString e = runIp({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("mtu"),
                               QString::number(config.mtu), QStringLiteral("dev"), dev});
            !e.isEmpty())
            return e;
    }
    for (const IpPrefix &address : config.addresses) {
        if (QString e = runIp({family(address.isIPv6()), QStringLiteral("address"), QStringLiteral("add"),
                               address.toString(), QStringLiteral("dev"), dev});
            !e.isEmpty())
            return e;
    }
    if (QString e = runIp(
            {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("up"), QStringLiteral("dev"), dev});
        !e.isEmpty())
        return e;
    QList<IpPrefix> routes;
    for (const WgPeer &peer : config.peers) {
        for (const IpPrefix &prefix : peer.allowedIps) {
            if (!prefix.isDefaultRoute()) {
                routes << prefix;
                continue;
            }
            if (QString e = addFullTunnel(prefix.isIPv6(), fullTunnelTable); !e.isEmpty())
                return e;
        }
    }
    if (QString e = addRoutes(routes); !e.isEmpty())
        return e;
    applyDns(config);
    return {};
}

// All of a configuration's routes in one `ip -batch` run: a few hundred separate runs would
// keep the service from answering anybody for seconds. "replace", because an address on
// the device may already have brought the route for its own prefix, and a route listed
// twice is no error. Routes on the device vanish with it; nothing to record for undo.
QString NetworkSetup::addRoutes(const QList<IpPrefix> &prefixes)
{
    if (prefixes.isEmpty())
        return {};
    QByteArray batch;
    for (const IpPrefix &prefix : prefixes)
        batch += QStringLiteral("route replace %1 dev %2\n").arg(prefix.toString(), m_interfaceName).toLatin1();
    return runCommandWithInput(ipCommand, {QStringLiteral("-batch"), QStringLiteral("-")}, batch).error;
}

// wg-quick's method: everything goes to a table that routes via the tunnel, except packets
// wireguard-go itself sends (marked with the fwmark), which keep the main table's routes.
// "suppress_prefixlength 0" makes the main table apply for everything but its default route.
QString NetworkSetup::addFullTunnel(bool ipv6, quint32 table)
{
    const QString t = QString::number(table);
    const QString f = family(ipv6);
    const QString any = ipv6 ? QStringLiteral("::/0") : QStringLiteral("0.0.0.0/0");
    if (QString e = runIp({f, QStringLiteral("route"), QStringLiteral("add"), any, QStringLiteral("dev"),
                           m_interfaceName, QStringLiteral("table"), t});
        !e.isEmpty())
        return e;
    // Tagged with our protocol, so that a later run can find what a killed one left.
    const QString protocol = QString::number(Leftovers::ruleProtocol);
    const QStringList markRule = {QStringLiteral("not"),
                                  QStringLiteral("fwmark"),
                                  t,
                                  QStringLiteral("table"),
                                  t,
                                  QStringLiteral("protocol"),
                                  protocol};
    if (QString e = runIp(QStringList{f, QStringLiteral("rule"), QStringLiteral("add")} + markRule); !e.isEmpty())
        return e;
    m_undoIp << (QStringList{f, QStringLiteral("rule"), QStringLiteral("delete")} + markRule);
    const QStringList suppressRule = {
        QStringLiteral("table"), QStringLiteral("main"),     QStringLiteral("suppress_prefixlength"),
        QStringLiteral("0"),     QStringLiteral("protocol"), protocol};
    if (QString e = runIp(QStringList{f, QStringLiteral("rule"), QStringLiteral("add")} + suppressRule); !e.isEmpty())
        return e;
    m_undoIp << (QStringList{f, QStringLiteral("rule"), QStringLiteral("delete")} + suppressRule);
    // The service's own lookups of a server's name go out as wireguard-go's packets do, by
    // the main table's default route: a dead tunnel must not swallow them. Added last, so it
    // is looked at first.
    const QStringList lookupRule = {QStringLiteral("fwmark"),   QString::number(FirewallRules::lookupMark),
                                    QStringLiteral("table"),    QStringLiteral("main"),
                                    QStringLiteral("protocol"), protocol};
    if (QString e = runIp(QStringList{f, QStringLiteral("rule"), QStringLiteral("add")} + lookupRule); !e.isEmpty())
        return e;
    m_undoIp << (QStringList{f, QStringLiteral("rule"), QStringLiteral("delete")} + lookupRule);
    if (!ipv6)
        setSrcValidMark();
    return {};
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

void NetworkSetup::applyDns(const WgQuickConfig &config)
{
    if (config.dnsServers.isEmpty() && config.dnsSearchDomains.isEmpty())
        return;
    if (!resolvedIsRunning()) {
        qInfo() << "no resolver manager (systemd-resolved) present; /etc/resolv.conf names the configuration's servers";
        return;
    }
    QStringList servers = {QStringLiteral("dns"), m_interfaceName};
    for (const QHostAddress &a : config.dnsServers)
        servers << a.toString();
    m_dnsApplied = true;
    if (const auto r = runCommand(QStringLiteral("resolvectl"), servers); !r.ok)
        qWarning().noquote() << r.error;
    // "~." routes every lookup to this link: names are resolved only through the tunnel
    // (the firewall lets port 53 out only there), split tunnels included.
    QStringList domains = {QStringLiteral("domain"), m_interfaceName};
    domains << config.dnsSearchDomains;
    if (!config.dnsServers.isEmpty())
        domains << QStringLiteral("~.");
    if (domains.size() > 2) {
        if (const auto r = runCommand(QStringLiteral("resolvectl"), domains); !r.ok)
            qWarning().noquote() << r.error;
    }
}

void NetworkSetup::undo()
{
    if (m_dnsApplied) {
        runCommand(QStringLiteral("resolvectl"), {QStringLiteral("revert"), m_interfaceName});
        m_dnsApplied = false;
    }
    while (!m_undoIp.isEmpty()) {
        const CommandResult r = runCommand(ipCommand, m_undoIp.takeLast());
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
