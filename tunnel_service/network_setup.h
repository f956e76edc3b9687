#pragma once

#include "wg_quick_config.h"

#include <QList>
#include <QString>
#include <QStringList>

// Gives the WireGuard interface its addresses, MTU, routes and DNS with iproute2 and
// resolvectl, remembering how to take back each change so that undo() leaves the
// network namespace as it was.
class NetworkSetup
{
public:
    explicit NetworkSetup(QString interfaceName);
    ~NetworkSetup();

    // The routing table / fwmark a full tunnel will use, or 0 when no peer routes a
    // default route (then no mark is needed). Chosen like wg-quick: first unused from 51820.
    static quint32 chooseFullTunnelTable(const WgQuickConfig &config);

    // Returns an error text, or an empty string on success. On error, what was already
    // applied stays recorded, so undo() still cleans it up.
    QString apply(const WgQuickConfig &config, quint32 fullTunnelTable);

    // Takes back every recorded change, newest first. Safe to call more than once.
    void undo();

private:
    QString runIp(const QStringList &arguments);
    QString addRoutes(const QList<IpPrefix> &prefixes);
    QString addFullTunnel(bool ipv6, quint32 table);
    void applyDns(const WgQuickConfig &config);
    void setSrcValidMark();

    QString m_interfaceName;
    QList<QStringList> m_undoIp;  // `ip` argument lists that reverse what was done
    bool m_dnsApplied = false;
    QString m_savedSrcValidMark;  // previous net.ipv4.conf.all.src_valid_mark, when we changed it
};
