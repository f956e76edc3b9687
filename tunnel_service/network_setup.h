#pragma once

#include "wg_quick_config.h"

#include <QList>
#include <QString>
#include <QStringList>

// Gives the WireGuard interface its addresses, MTU and routes with iproute2, remembering
// how to take back each change so that undo() leaves the network namespace as it was.
// Every call blocks on `ip` runs: the service makes them on its CommandWorker.
//
// The routes of the allowed IPs go into a table of the tunnel's own, looked up by policy
// rules for every packet but wireguard-go's own (which carry its fwmark), never into the
// main table: a prefix there may be the machine's own network, whose kernel route a
// "replace" would have taken over, and taken away for good when the device went. So the
// main table is never changed, the configuration's prefixes win over it while the tunnel
// is up (a full tunnel's default route only where the main table has nothing more
// specific: the local network stays reachable), and wireguard-go still reaches an endpoint
// that lies inside a routed prefix by the physical link.
class NetworkSetup
{
public:
    explicit NetworkSetup(QString interfaceName);
    ~NetworkSetup();

    // The routing table / fwmark a full tunnel will use, or 0 when no peer routes a
    // default route (then the firewall's mark will do). Chosen like wg-quick: first unused
    // from 51820.
    static quint32 chooseFullTunnelTable(const WgQuickConfig &config);

    // A split tunnel's table, chosen ahead of apply() (which chooses it otherwise).
    void chooseSplitTunnelTable() { m_splitTunnelTable = firstFreeTable(); }

    // `fullTunnelTable` as chosen above (0: a split tunnel's table is taken); `wireguardMark` is the fwmark on
    // wireguard-go's packets, which the tunnel's table is not looked up for. Returns an error text, or an empty string
    // on success. On error, what was already applied stays recorded, so undo() still cleans it up.
    QString apply(const WgQuickConfig &config, quint32 fullTunnelTable, quint32 wireguardMark);

    // Takes back every recorded change, newest first. Safe to call more than once.
    void undo();

private:
    // Lines for `ip -batch -` in one address family.
    struct IpBatch {
        QString family;
        QByteArray lines;
    };

    static quint32 firstFreeTable();
    static QString runBatch(const IpBatch &batch);
    QString applyFamily(bool ipv6, QByteArray lines, const QList<IpPrefix> &prefixes, quint32 table,
                        quint32 wireguardMark);
    void setSrcValidMark();

    QString m_interfaceName;
    quint32 m_splitTunnelTable = 0;
    QList<IpBatch> m_undoIp;      // `ip` runs that reverse what was done
    QString m_savedSrcValidMark;  // previous net.ipv4.conf.all.src_valid_mark, when we changed it
};
