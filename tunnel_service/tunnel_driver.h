#pragma once

#include "command_worker.h"
#include "data_plane_choice.h"
#include "firewall_rules.h"
#include "tunnel_machine.h"
#include "wg_quick_config.h"

#include <QJsonObject>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DataPlane;
class LeakProtection;
class ResolvConf;

// Runs the service's one tunnel on the TunnelMachine: carries out each action the machine
// asks for with the tunnel's parts (TunnelEndpoints, the DataPlane, NetworkSetup, TunnelDns,
// TunnelWatch) and feeds what comes of it back as the next event. The `ip` and `resolvectl`
// runs go to its CommandWorker, so the event loop never waits for them.
class TunnelDriver : public QObject
{
    Q_OBJECT
public:
    // leakProtection and resolvConf belong to the caller and outlive the driver.
    TunnelDriver(std::chrono::milliseconds handshakeTimeout, LeakProtection *leakProtection, ResolvConf *resolvConf,
                 DataPlaneChoice plane = DataPlaneChoice::wireguardGo(), QObject *parent = nullptr);
    ~TunnelDriver() override;  // removes a tunnel without further stage reports

    TunnelStage stage() const { return TunnelMachine::stageOf(m_state); }
    // What carries the tunnels (DataPlaneChoice::name).
    QString planeName() const { return m_plane.name; }

    // A new tunnel on this device, replacing the one there is.
    void start(QString device, WgQuickConfig config);
    void stop();
    // The network changed or the machine woke up: a connected tunnel checks its health at
    // once and puts its DNS back if it was overwritten.
    void checkSoon(const QString &reason);
    // Reports exiting and removes the tunnel, waiting for it.
    void shutDown();
    // While connected, the tunnel's figures (TunnelWatch::figures); empty otherwise.
    QJsonObject figures();

signals:
    void stageChanged(TunnelStage stage);
    // code: what kind of step failed, for the user; message: the step's own words.
    void failed(TunnelProtocol::ErrorCode code, const QString &message);

private:
    struct Tunnel;
    void feed(const TunnelEvent &event);
    void carryOut(const TunnelAction &action);
    // Feeds an event of the present tunnel: none once another took its place.
    std::function<void()> eventOfThisTunnel(TunnelEventKind kind);
    void feedResult(TunnelEventKind success, const QString &error,
                    TunnelProtocol::ErrorCode code = TunnelProtocol::ErrorCode::failed);
    void begin();
    void lookUpEndpoints();
    void startPlaneEarly();
    void startPlane();
    void chooseRoutingTable();
    FirewallTunnel holesForThisPlane(FirewallTunnel tunnel) const;
    void applyNetwork();
    void applyDns();
    void watchHandshake();
    void tearDown();
    void tornDown();
    void tearDownNow();

    std::chrono::milliseconds m_handshakeTimeout;
    LeakProtection *m_leakProtection;
    ResolvConf *m_resolvConf;
    DataPlaneChoice m_plane;
    TunnelState m_state;
    TunnelStage m_shown = TunnelStage::disconnected;
    QList<TunnelEvent> m_queue;  // events that came while one was being handled
    bool m_feeding = false;
    struct Next {
        QString device;
        WgQuickConfig config;
    };
    std::optional<Next> m_next;  // the start to begin once the machine says so
    std::unique_ptr<Tunnel> m_tunnel;
    QString m_checkReason;
    int m_generation = 0;    // which tunnel a result is for
    CommandWorker m_worker;  // last: its jobs are waited for before the rest goes
};
