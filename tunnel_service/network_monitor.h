#pragma once

#include "netlink_listener.h"

#include <QObject>
#include <QString>
#include <QTimer>

// Tells when the network under the tunnel changes: a link going up or down, an address
// coming or going, the default route moving (rtnetlink). The service's own devices and the
// routes it adds are not news. One change often brings several messages (a Wi-Fi roam:
// link, address, route), so it reports once after a short quiet spell.
class NetworkMonitor : public QObject
{
    Q_OBJECT
public:
    // Devices whose name starts with ownDevicePrefix are the service's own.
    NetworkMonitor(QString ownDevicePrefix, QObject *parent = nullptr);

    // Empty once listening; otherwise why not (the service then works without it).
    QString error() const { return m_listener.error(); }

    static constexpr int quietMs = 500;

signals:
    // `what` names the first change of the spell, for the log ("link eth0 down").
    void changed(const QString &what);

private:
    void take(const nlmsghdr &message);
    void allRead(bool lost);
    QString describe(const nlmsghdr *message) const;

    QString m_ownDevicePrefix;
    QTimer m_quiet;
    QString m_firstChange;
    NetlinkListener m_listener;  // last: what it hands over goes to the members above
};
