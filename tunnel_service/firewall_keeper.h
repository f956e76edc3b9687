#pragma once

#include "firewall_watch.h"

#include <QObject>
#include <QString>

class LeakProtection;

// Keeps the service's table in the kernel for as long as the intent calls for one: put
// back at once when another program removed it (FirewallWatch), and checked at every
// network change too, in case the watch could not start. Clients are told.
class FirewallKeeper : public QObject
{
    Q_OBJECT
public:
    // leakProtection belongs to the caller and outlives the keeper.
    explicit FirewallKeeper(LeakProtection *leakProtection, QObject *parent = nullptr);

    // Why the watch does not run, or empty.
    QString error() const { return m_watch.error(); }

    // The network changed: the table must still be there, and the resolvers it lets the
    // service's lookups reach may be new.
    void checkAfterNetworkChange();

signals:
    // The switches the table put back enforces (restored is always true here): what every
    // client hears as a firewall event.
    void firewallChanged(bool allowLocalNetwork, bool blockWithoutTunnel, bool restored);

private:
    void putBackIfMissing(const QString &what);
    void putBack(const QString &what);

    LeakProtection *m_leakProtection;
    FirewallWatch m_watch;
};
