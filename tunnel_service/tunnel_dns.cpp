/*
 * Gives the tunnel's resolvers to systemd-resolved through resolvectl or, without it, to
 * /etc/resolv.conf, and takes them back. Each way has its own flag, raised before the change is
 * tried, so the undo also covers a partial failure and does nothing where no change was begun.
 */
#include "tunnel_dns.h"

#include "resolv_conf.h"
#include "system_command.h"

#include <QDebug>

TunnelDns::TunnelDns(QString device, QList<QHostAddress> servers, QStringList searchDomains, ResolvConf *resolvConf)
    : m_device(std::move(device))
    , m_servers(std::move(servers))
    , m_searchDomains(std::move(searchDomains))
    , m_resolvConf(resolvConf)
{
}

void TunnelDns::applyWithResolved()
{
    if (m_servers.isEmpty() && m_searchDomains.isEmpty())
        return;
    if (!ResolvConf::resolvedIsRunning()) {
        qInfo() << "no resolver manager (systemd-resolved) present; /etc/resolv.conf names the configuration's servers";
        return;
    }
    QStringList servers = {QStringLiteral("dns"), m_device};
    for (const QHostAddress &a : std::as_const(m_servers))
        servers << a.toString();
    m_resolvedApplied = true;
    // A failed run is only logged: the domains are still tried and the tunnel goes on.
    if (const auto r = runCommand(QStringLiteral("resolvectl"), servers); !r.ok)
        qWarning().noquote() << r.error;
    // "~." routes every lookup to this link: names are resolved only through the tunnel
    // (the firewall lets port 53 out only there), split tunnels included.
    QStringList domains = {QStringLiteral("domain"), m_device};
    domains << m_searchDomains;
    // Search domains alone claim no other lookups: "domain vm0 corp.example", with "~." appended
    // only when there are servers.
    if (!m_servers.isEmpty())
        domains << QStringLiteral("~.");
    if (domains.size() > 2) {
        if (const auto r = runCommand(QStringLiteral("resolvectl"), domains); !r.ok)
            qWarning().noquote() << r.error;
    }
}

void TunnelDns::revertWithResolved()
{
    // Clearing the flag makes a second call run nothing.
    if (std::exchange(m_resolvedApplied, false))
        runCommand(QStringLiteral("resolvectl"), {QStringLiteral("revert"), m_device});
}

QString TunnelDns::replaceResolvConf()
{
    // Search domains without servers leave the file alone.
    if (!m_resolvConf || m_servers.isEmpty() || ResolvConf::resolvedIsRunning())
        return {};
    m_fileReplaced = true;  // set first: a half-done replacement is still undone
    return m_resolvConf->replace(m_servers, m_searchDomains);
}

QString TunnelDns::reassertResolvConf()
{
    // The flag is raised only past the null check, so m_resolvConf is set here.
    return m_fileReplaced ? m_resolvConf->reassert(m_servers, m_searchDomains) : QString();
}

QString TunnelDns::restoreResolvConf()
{
    return std::exchange(m_fileReplaced, false) ? m_resolvConf->restore() : QString();
}
