#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "connection_health.h"
#include "tunnel/tunnel_figures.h"

class Ticker;
class TunnelBackend;

// The live figures of the connected tunnel as the VPN page shows them: how long it has
// been up, the data received and sent with their current rates, the age of the newest
// handshake, and whether the connection looks unstable. While active it asks the tunnel
// service once a second; inactive (disconnected, or the page out of sight) it asks
// nothing and shows nothing.
class ConnectionFigures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the VPN connection")
    Q_PROPERTY(bool known READ isKnown NOTIFY changed)
    Q_PROPERTY(QString duration READ duration NOTIFY changed)
    Q_PROPERTY(QString received READ received NOTIFY changed)
    Q_PROPERTY(QString sent READ sent NOTIFY changed)
    Q_PROPERTY(QString receiveRate READ receiveRate NOTIFY changed)
    Q_PROPERTY(QString sendRate READ sendRate NOTIFY changed)
    // Empty until the service reports a handshake.
    Q_PROPERTY(QString handshakeAge READ handshakeAge NOTIFY changed)
    Q_PROPERTY(bool unstable READ isUnstable NOTIFY changed)

public:
    ConnectionFigures(TunnelBackend *tunnel, QObject *parent);

    void setActive(bool active);
    bool isActive() const { return m_active; }

    bool isKnown() const { return m_figures.known; }
    QString duration() const;
    QString received() const;
    QString sent() const;
    QString receiveRate() const;
    QString sendRate() const;
    QString handshakeAge() const;
    bool isUnstable() const { return m_health.isUnstable(); }

signals:
    void changed();

private:
    QCoro::Task<> poll();
    void take(const TunnelFigures &figures);

    TunnelBackend *m_tunnel;
    Ticker *m_ticker;
    bool m_active = false;
    bool m_polling = false;
    TunnelFigures m_figures;
    ConnectionHealth m_health;
    double m_receiveRate = 0;  // bytes per second between the last two samples
    double m_sendRate = 0;
};
