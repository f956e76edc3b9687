#pragma once
#include <QCoroTask>
#include <QObject>
#include <QString>

#include "tunnel_stage.h"

class ConnectionFigures;
class LeakProtectionSettings;
class TunnelBackend;

// The user's VPN connection: connect and disconnect with the chosen server, the stage the
// tunnel service reports, why a wanted tunnel is not up, bringing it back after the service
// returns, the configuration's endpoint following the chosen server, the live figures and
// the leak-protection switches. It talks to the service only through a TunnelBackend.
class VpnConnection : public QObject
{
    Q_OBJECT

public:
    // What became of a start request.
    enum class StartResult {
        taken,           // the service took the request; its stages tell the rest
        noServerChosen,  // nothing sent: the user is told to choose a server first
        failed,          // the service could not be asked or refused
    };

    VpnConnection(TunnelBackend *backend, QObject *parent);

    TunnelBackend *backend() const { return m_backend; }
    TunnelStage stage() const { return m_stage; }
    // The chosen server entry ("host:port#n"), empty when none is chosen.
    QString currentNode() const { return m_currentNode; }
    void setCurrentNode(const QString &node);
    // Why the tunnel is not up although the user asked for it: a catalogue key (empty when
    // nothing is wrong) and the service's own words for it.
    QString failureKey() const { return m_failureKey; }
    QString failureDetail() const { return m_failureDetail; }
    ConnectionFigures *figures() const { return m_figures; }
    LeakProtectionSettings *leakProtection() const { return m_leakProtection; }

    // From now on the stages, the service's comings and goings and its late errors are
    // followed (once, during start-up).
    void follow();
    // Initialises the tunnel service; failures only reach the debug log.
    QCoro::Task<> initialize();

    // The connect button: disconnects when connected, else connects (retrying once).
    void toggle();
    QCoro::Task<StartResult> start();
    QCoro::Task<> stop();
    // Points the configuration's endpoint line at the chosen server, and reconnects (stop
    // now, start one second later) when connected.
    QCoro::Task<> remakeConfig();
    // A new configuration was stored: the chosen server is read again and the endpoint
    // line follows it (not awaited: it may reconnect, which takes a second).
    void takeNewConfiguration();

    // Whether the user can see the figures; they are asked for only while connected and seen.
    void setFiguresInSight(bool inSight);

signals:
    void stageChanged();
    void currentNodeChanged();
    void failureChanged();

private:
    QCoro::Task<> toggleConnection();
    void setStage(TunnelStage stage);
    void onTunnelStage(TunnelStage stage);
    void onServiceAvailable(bool available);
    void onServiceError(const QString &message);
    void setFailure(const QString &key, const QString &detail = {});
    void updateFiguresActive();

    TunnelBackend *m_backend;
    ConnectionFigures *m_figures;
    LeakProtectionSettings *m_leakProtection;
    bool m_following = false;
    bool m_figuresInSight = false;
    TunnelStage m_stage = TunnelStage::disconnected;
    QString m_currentNode;
    QString m_failureKey;
    QString m_failureDetail;
    // The user wants the tunnel up: set by connect (or finding it up), cleared by disconnect
    // and by a failure only the user can resolve.
    bool m_wanted = false;
    // The service went away while the tunnel was wanted: once it is back, its first stage
    // decides whether the tunnel must be started again.
    bool m_resumePending = false;
};
