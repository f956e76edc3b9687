/*
 * Builds the guest's network in two namespaces: a bridge joins the guest's tap device to the
 * client's end of the peer's link, and the peer's end gets the extra addresses the tests talk to.
 * start() does the building and stores the address, port and link names that the other methods
 * form their answers from, so those are of use only after it has succeeded. The guest's own side
 * is not touched here; guestSetupScript() returns the commands to run inside it.
 */
#include "lab_network.h"

#include <QCoreApplication>

QString LabNetwork::start()
{
    m_lab = std::make_unique<TestNetns>(QStringLiteral("vml"));
    if (!m_lab->isValid())
        return QStringLiteral("the lab's network namespace could not be made");
    m_peer = std::make_unique<StandinPeer>(
        QStringLiteral("vmp-%1").arg(QCoreApplication::applicationPid()), m_lab->name(),
        m_routeEverything ? QStringLiteral("0.0.0.0/0") : QStringLiteral("10.77.200.0/24"));
    if (!m_peer->isValid())
        return QStringLiteral("the stand-in peer did not start: ") + m_peer->error();
    const QString endpoint = m_peer->clientConfig().section(QStringLiteral("Endpoint = "), -1).trimmed();
    m_peerAddress = endpoint.section(u':', 0, 0);
    m_peerPort = endpoint.section(u':', 1, 1);
    const QString link = m_lab->linkStartingWith(QStringLiteral("vsc"));
    if (m_peerAddress.isEmpty() || link.isEmpty())
        return QStringLiteral("the stand-in peer's link is not in the lab's namespace");

    // The guest takes the client's address: the lab's end of the link carries none.
    const QList<QStringList> lab{
        {QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"), link},
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("labbr"),
         QStringLiteral("type"), QStringLiteral("bridge")},
        {QStringLiteral("ip"), QStringLiteral("tuntap"), QStringLiteral("add"), QStringLiteral("dev"), tap(),
         QStringLiteral("mode"), QStringLiteral("tap")},
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("master"),
         QStringLiteral("labbr")},
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), tap(), QStringLiteral("master"),
         QStringLiteral("labbr")},
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("labbr"),
         QStringLiteral("up")},
        {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), tap(), QStringLiteral("up")},
    };
    // The order matters: the bridge and the tap device have to exist before they can be joined or
    // brought up. The first command that fails ends the setup.
    for (const QStringList &command : lab) {
        bool ok = false;
        m_lab->run(command, &ok);
        if (!ok)
            return QStringLiteral("in the lab's namespace, this failed: ") + command.join(u' ');
    }

    // The peer's further addresses, on its end of the link.
    const QString peerLinks = runProgram(
        QStringLiteral("ip"), {QStringLiteral("-n"), peerNamespace(), QStringLiteral("-o"), QStringLiteral("link")});
    m_peerLink = firstLinkStartingWith(peerLinks, QStringLiteral("vsp"));
    m_peerTunnelLink = firstLinkStartingWith(peerLinks, QStringLiteral("vsw"));
    QList<QStringList> addresses{{providerAddress() + QStringLiteral("/32"), m_peerLink},
                                 {otherPeerAddress() + QStringLiteral("/24"), m_peerLink},
                                 {publicResolverAddress() + QStringLiteral("/32"), QStringLiteral("lo")}};
    // The same range as in probePool(); an address listed there but not added here would have
    // nobody answering.
    for (int k = 1; k <= 9; ++k)
        addresses << QStringList{QStringLiteral("10.77.210.%1/32").arg(k), m_peerLink};
    for (const QStringList &address : addresses) {
        bool ok = false;
        runProgram(QStringLiteral("ip"),
                   {QStringLiteral("-n"), peerNamespace(), QStringLiteral("addr"), QStringLiteral("add"),
                    address.first(), QStringLiteral("dev"), address.last()},
                   &ok);
        if (!ok)
            return QStringLiteral("the peer's address %1 could not be added").arg(address.first());
    }
    return {};
}

QString LabNetwork::clientConfig() const
{
    if (!m_peer)
        return {};
    QString config = m_peer->clientConfig();
    if (m_routeEverything)
        config.replace(QStringLiteral("\n\n[Peer]"), QStringLiteral("\nDNS = %1\n\n[Peer]").arg(tunnelPeerAddress()));
    return config;
}

QString LabNetwork::guestAddress() const
{
    return m_peerAddress.section(u'.', 0, 2) + QStringLiteral(".2");
}

QStringList LabNetwork::probePool() const
{
    // The peer's own address comes first, then the nine extra ones, all on the one port it listens
    // on.
    QStringList pool{m_peerAddress + u':' + m_peerPort};
    for (int k = 1; k <= 9; ++k)
        pool << QStringLiteral("10.77.210.%1:%2").arg(k).arg(m_peerPort);
    return pool;
}

QString LabNetwork::guestSetupScript() const
{
    // The /30 covers just the two ends of the link, so the pool's further addresses need a route
    // through the peer. With both -c 1 and -w 30, ping keeps trying until one answer comes or
    // thirty seconds pass, so the script succeeds only once the link carries packets; "set -e"
    // makes a failure of any step the script's own.
    return QStringLiteral("set -e\n"
                          "nmcli connection add type ethernet ifname eth0 con-name lab ipv4.method manual "
                          "ipv4.addresses %1/30 ipv4.routes '10.77.210.0/24 %2' ipv6.method disabled >/dev/null\n"
                          "nmcli --wait 60 connection up lab >/dev/null\n"
                          "ping -c 1 -w 30 %2 >/dev/null\n")
        .arg(guestAddress(), m_peerAddress);
}
