#pragma once

#include "health_watch.h"
#include "uapi_client.h"
#include "wg_quick_config.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <chrono>

class DataPlane;
class TunnelEndpoints;

// Reads a tunnel's data plane on timers: first for the first handshake (within the bound,
// and later too), then, once connected, its counters for the HealthWatch. Tells what it
// sees; what follows is the TunnelMachine's to decide.
class TunnelWatch : public QObject
{
    Q_OBJECT
public:
    // plane and endpoints belong to the caller and outlive this.
    TunnelWatch(QString device, WgQuickConfig config, DataPlane *plane, const TunnelEndpoints *endpoints,
                std::chrono::milliseconds handshakeTimeout, QObject *parent = nullptr);

    void watchHandshake();
    void watchHealth();  // from the first "connected" on
    // The network under the tunnel changed, the machine woke up or an endpoint moved: a
    // handshake is provoked at once, so a dead path shows within the health watch's bound.
    void checkSoon();
    void stop();
    // While connected: how long (upMs), the device's counters (rxBytes, txBytes) and the age
    // of the newest handshake (handshakeAgeSec, absent before the first). Empty otherwise.
    QJsonObject figures();

signals:
    void handshakeSeen();
    void boundPassed();
    void lost();
    void recovered();

private:
    void pollHandshake();
    void sampleHealth();
    std::optional<DeviceFigures> deviceTotals();

    QString m_device;
    WgQuickConfig m_config;
    DataPlane *m_plane;
    const TunnelEndpoints *m_endpoints;
    std::chrono::milliseconds m_handshakeTimeout;
    QTimer m_handshakePoll;
    QTimer m_handshakeDeadline;
    QTimer m_healthPoll;
    HealthWatch m_health;
    // What the device counted before a provoked handshake restarted its counters.
    DeviceFigures m_countedBefore;
    QElapsedTimer m_upSince;  // started at the first "connected"
};
