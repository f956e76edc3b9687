#pragma once

#include "firewall_rules.h"
#include "wg_quick_config.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>

class ResolvConf;

// Where a tunnel's peers are: each endpoint as UAPI takes it ("192.0.2.1:51820",
// "[2001:db8::1]:51820", "" for none), host names looked up before the routes change (so
// the lookup uses the normal network) and again later, when a server known by name may
// have moved (dynamic DNS, or another view from a new network).
class TunnelEndpoints : public QObject
{
    Q_OBJECT
public:
    // Opens the firewall's holes for the tunnel as it now is; then done with an error text
    // or empty.
    using FirewallOpener
        = std::function<void(const FirewallTunnel &, const std::function<void(const QString &)> &done)>;

    // resolvConf (may be null) belongs to the caller and outlives this.
    TunnelEndpoints(QString device, WgQuickConfig config, quint32 fwmark, ResolvConf *resolvConf,
                    FirewallOpener openFirewall, QObject *parent = nullptr);

    const QStringList &resolved() const { return m_resolved; }
    // What the firewall needs of the tunnel: its device, endpoints, mark and DNS servers.
    FirewallTunnel firewallTunnel() const;

    // Looks every host name up: found() once each has an address, notFound() otherwise.
    void lookUp();
    // Looks them up again; a peer that moved has the firewall opened to it, then moved().
    void lookUpAgain();
    // The device exists from now on: a look-up again first opens the firewall to the
    // network's resolvers of the moment (bring-up's table stands before).
    void setDeviceUp() { m_deviceUp = true; }

signals:
    void found();
    void notFound(const QString &error);
    void moved();

private:
    using Answer = std::function<void(const QList<QHostAddress> &)>;
    // Asks the system's resolver, on Qt's lookup thread and within a deadline (empty when it
    // does not answer in time): a silent resolver must not hold up the service.
    void lookUpWithSystem(int peer, Answer then);
    // Asks the network's resolvers for a peer's host name with the service's own questions.
    void lookUpDirectly(int peer, Answer then);
    void foundOne(int peer, const QHostAddress &address);
    void move(int peer, const QList<QHostAddress> &addresses);

    QString m_device;
    WgQuickConfig m_config;
    quint32 m_fwmark;
    ResolvConf *m_resolvConf;
    FirewallOpener m_openFirewall;
    QStringList m_resolved;
    int m_stillLookingUp = 0;    // peers still being looked up before the tunnel starts
    QSet<int> m_lookingUpAgain;  // peers whose host name is being looked up again
    bool m_deviceUp = false;
    bool m_failed = false;
};
