#pragma once

#include "firewall_rules.h"
#include "health_watch.h"
#include "network_setup.h"
#include "tunnel_stage.h"
#include "uapi_client.h"
#include "wg_quick_config.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One tunnel from bring-up to tear-down: a wireguard-go process for a uniquely named
// interface, configured over UAPI, with addresses, routes and DNS applied around it.
// Reports progress as stages: preparing, connecting, connected, noConnection,
// disconnecting, disconnected; once connected, reconnect while the peer no longer answers
// (and connected again when it does).
class ResolvConf;

class TunnelSession : public QObject
{
    Q_OBJECT
public:
    TunnelSession(QString interfaceName, WgQuickConfig config, std::chrono::milliseconds handshakeTimeout,
                  QObject *parent = nullptr);
    ~TunnelSession() override;  // cleans up without reporting

    QString interfaceName() const { return m_interfaceName; }
    // Called once the endpoints are known and before wireguard-go starts, so the firewall can
    // open the tunnel's holes first; an error text ends the bring-up.
    using FirewallOpener = std::function<QString(const FirewallTunnel &)>;
    void setFirewallOpener(FirewallOpener opener) { m_openFirewall = std::move(opener); }
    // Where DNS goes when no resolver manager runs (null: left alone).
    void setResolvConf(ResolvConf *resolvConf) { m_resolvConf = resolvConf; }
    void bringUp();   // returns at once; progress arrives through stageChanged
    void tearDown();  // disconnecting, device down, disconnected; wireguard-go exits after
    // While connected: how long (upMs), the device's counters (rxBytes, txBytes) and the age
    // of the newest handshake (handshakeAgeSec, absent before the first). Empty otherwise.
    QJsonObject figures();
    // The network under the tunnel changed or the machine woke up: a handshake is provoked
    // at once, so a dead path shows within the health watch's bound, and a server known by
    // host name is looked up again (moved there if its address changed).
    void checkHealthSoon(const QString &reason);

signals:
    void stageChanged(TunnelStage stage);
    void failed(const QString &message);

private:
    void startWireguard();
    // Asks the system's resolver for a peer's host name, on Qt's lookup thread and within a
    // deadline (empty when it does not answer in time): a silent resolver must not hold up
    // the service, which serves every client on this thread.
    void lookUpWithSystem(int peer, std::function<void(const QList<QHostAddress> &)> then);
    // A peer's endpoint address is known: wireguard-go starts once every peer's is.
    void endpointFound(int peer, const QHostAddress &address);
    // Asks the network's resolvers for a peer's host name with the service's own questions.
    void lookUpEndpoint(int peer, std::function<void(const QList<QHostAddress> &)> then);
    void lookUpEndpointsAgain();
    void moveEndpoint(int peer, const QList<QHostAddress> &addresses);
    void waitForControlSocket();
    void configure();
    void pollHandshake();
    void watchHealth();
    std::optional<DeviceFigures> deviceTotals();
    void onProcessFinished();
    void fail(const QString &message);
    // How clean-up waits for wireguard-go once its device is gone.
    enum class ProcessExit { awaited, inBackground };
    void cleanUp(ProcessExit exit);
    bool deviceExists() const;
    void report(TunnelStage stage);
    FirewallTunnel firewallTunnel() const;
    QString applyResolvConf();

    QString m_interfaceName;
    WgQuickConfig m_config;
    std::chrono::milliseconds m_handshakeTimeout;
    UapiClient m_uapi;
    NetworkSetup m_network;
    QStringList m_resolvedEndpoints;
    int m_lookupsBeforeStart = 0;  // peers still being looked up before wireguard-go starts
    QSet<int> m_lookingUpAgain;    // peers whose host name is being looked up again
    quint32 m_fullTunnelTable = 0;
    quint32 m_fwmark = 0;  // on wireguard-go's own packets: the firewall's endpoint rule needs it
    FirewallOpener m_openFirewall;
    ResolvConf *m_resolvConf = nullptr;
    bool m_resolvConfReplaced = false;
    std::unique_ptr<QProcess> m_wireguard;
    QTimer m_socketPoll;
    QTimer m_handshakePoll;
    QTimer m_handshakeDeadline;
    QTimer m_healthPoll;
    HealthWatch m_health;
    // What the device counted before a provoked handshake restarted its counters.
    DeviceFigures m_countedBefore;
    qint64 m_lastSentBytes = 0;  // at the watch's last look: whether data is going out
    QElapsedTimer m_startup;
    QElapsedTimer m_upSince;             // started at the first "connected"
    std::optional<TunnelStage> m_stage;  // none before the first report
    bool m_finished = false;
};
