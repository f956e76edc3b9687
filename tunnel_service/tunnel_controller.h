#pragma once

#include "protocol.h"
#include "tunnel_driver.h"
#include "tunnel_stage.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

class LeakProtection;
class ResolvConf;
class SplitTunnel;

// Carries out the commands and keeps the one current stage that every client sees.
// At most one tunnel exists; a new start replaces the old tunnel.
class TunnelController : public QObject
{
    Q_OBJECT
public:
    // leakProtection and resolvConf belong to the caller and outlive the controller.
    TunnelController(std::chrono::milliseconds handshakeTimeout, LeakProtection *leakProtection, ResolvConf *resolvConf,
                     DataPlaneChoice plane = DataPlaneChoice::wireguardGo(), QObject *parent = nullptr);

    TunnelStage stage() const { return m_tunnel.stage(); }
    // What every device the service makes is named with first.
    static QString devicePrefix() { return QStringLiteral("vm"); }

    // Validates the request and replies, at once or (a firewall change, the diagnostics)
    // once the system's tools are done; the work itself follows on the event loop and is
    // reported through stageChanged.
    using Reply = std::function<void(const QByteArray &line)>;
    void handle(const Request &request, const Reply &reply);

    // The network changed or the machine woke up: the tunnel, if any, checks its health
    // at once and puts its DNS back if it was overwritten.
    void checkTunnelSoon(const QString &reason);

    // Reports exiting and removes the tunnel without further stage reports.
    void shutDown();

    // The version "initialize" answers with: none is what a service from before versions
    // sends. Only the tests' build of the service changes it.
    void setProtocolVersion(std::optional<int> version) { m_protocolVersion = version; }

    // The users' split tunnels (owned by the caller, outliving this): their choices come
    // through here, and the table follows them. None: the method is refused.
    void setSplitTunnel(SplitTunnel *split);

signals:
    void stageChanged(TunnelStage stage);
    void tunnelFailed(TunnelProtocol::ErrorCode code, const QString &message);
    // A client changed the leak-protection switches, or (restored) the table another
    // program removed is back: every client hears it.
    void firewallChanged(bool allowLocalNetwork, bool blockWithoutTunnel, bool restored = false);

private:
    QString initialize(const QJsonObject &arguments);
    QString start(const QJsonObject &arguments, TunnelProtocol::ErrorCode *code);
    QString stop();
    void firewall(const Request &request, const Reply &reply);
    QJsonObject status(const Request &request);
    QString splitTunnel(const Request &request, TunnelProtocol::ErrorCode *code);
    void leakCheck(const Request &request, const Reply &reply);
    void diagnostics(const Request &request, const Reply &reply);
    QString nextInterfaceName();

    LeakProtection *m_leakProtection;
    ResolvConf *m_resolvConf;
    TunnelDriver m_tunnel;
    CommandWorker m_diagnosticsTools;
    CommandWorker m_leakCheckWorker;
    SplitTunnel *m_split = nullptr;
    QString m_tunnelName;
    std::optional<int> m_protocolVersion = TunnelProtocol::version;
    int m_interfaceCounter = 0;
};
