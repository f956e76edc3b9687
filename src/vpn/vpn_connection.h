#pragma once
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "connection_failure.h"
#include "connection_intent.h"
#include "reconnect_plan.h"
#include "tunnel_stage.h"

class ConnectionFigures;
class ConnectionSettings;
class LeakProtectionSettings;
class OwnServers;
class SplitTunnelSettings;
class Ticker;
class TunnelBackend;

// The user's VPN connection: connect and disconnect with the chosen server, the stage the
// tunnel service reports, why a wanted tunnel is not up, bringing it back after the service
// returns, the configuration's endpoint following the chosen server, the live figures and
// the leak-protection switches. It talks to the service only through a TunnelBackend.
// It is the one owner of the user's intent (which server, tunnel up or not): the server
// list, the command line and the reconnect all go through it, and it alone writes the
// stored choice, the probed list and the endpoint line (StoredChoice).
// When the service reports a wanted tunnel lost (it has asked the server once more by then),
// it tries the next servers of the list at once if the user allows it, else the same server
// again (ReconnectPlan), and says so.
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

    // What happened to a connection the user did not just ask for, for the desktop's notices.
    enum class Event {
        lost,         // the service lost the tunnel; it is being brought back
        reconnected,  // back on the same server
        switched,     // back on another server (its label goes along)
        blocked,      // still down after the retries: nothing gets through until it is back
        trying,       // the service lost the tunnel; the next server is being tried (its label goes along)
    };
    Q_ENUM(Event)

    VpnConnection(TunnelBackend *backend, QObject *parent);

    TunnelBackend *backend() const { return m_backend; }
    TunnelStage stage() const { return m_stage; }
    // Which server the user chose and whether they want the tunnel up.
    ConnectionIntent intent() const { return m_intent; }
    // The chosen server entry ("host:port#n"), empty when none is chosen.
    QString currentNode() const { return m_intent.server; }
    // Takes the stored choice as the chosen server (once the configuration is applied at
    // start-up; a command line run at its start).
    void restoreChosenServer();
    // Why the tunnel is not up although the user asked for it: a catalogue key (empty when
    // nothing is wrong) and the service's own words for it.
    ConnectionFailure failure() const { return m_failure; }
    QString failureKey() const { return catalogueKey(m_failure); }
    QString failureDetail() const { return m_failureDetail; }
    ConnectionFigures *figures() const { return m_figures; }
    LeakProtectionSettings *leakProtection() const { return m_leakProtection; }
    ConnectionSettings *settings() const { return m_settings; }
    // Which apps bypass the tunnel or alone use it; sent to the service before every connect.
    SplitTunnelSettings *splitTunnel() const { return m_splitTunnel; }
    // The user's own WireGuard servers, chosen like the provider's (entries "own:<id>").
    OwnServers *ownServers() const { return m_ownServers; }
    // The WireGuard configuration a start with the chosen server sends (it holds the
    // private key: never logged or kept); empty when none. Before the chosen server is
    // restored (a tunnel an earlier run left up), the stored choice's.
    QString configurationInUse() const;
    // How a server entry is shown: an own server by its name, a provider's by its label.
    QString labelFor(const QString &entry) const;
    // What the page says about a lost connection being brought back: a catalogue key (empty
    // when there is nothing to say) and the label of the server it names, if any.
    QString noteKey() const { return m_noteKey; }
    QString noteServer() const { return m_noteServer; }
    bool isRescuing() const { return m_plan.has_value(); }

    // From now on the stages, the service's comings and goings and its late errors are
    // followed (once, during start-up).
    void follow();
    // Initialises the tunnel service; failures only reach the debug log.
    QCoro::Task<> initialize();

    // The connect button: disconnects when connected, else connects (retrying once).
    void toggle();
    QCoro::Task<StartResult> start();
    QCoro::Task<> stop();
    // The user's disconnect, whatever the stage: the tunnel is no longer wanted, a lost
    // one is not brought back.
    void disconnectByUser();
    // The user chose a server (the server list, the command line): it is stored, the
    // configuration's endpoint follows it, and a connected tunnel moves to it (stop now,
    // start one second later); a lost one being brought back is tried on it from then on.
    // True when the tunnel moves by itself.
    QCoro::Task<bool> choose(QString entry);  // by value: it outlives the caller's text
    // An own server is being deleted: if it is the chosen one, the choice is given up and
    // its tunnel stopped as by the user.
    void forgetServer(const QString &entry);
    // Stores the probe's lines as the provider's server list.
    QCoro::Task<> storeServerList(QStringList lines);
    // Points the configuration's endpoint line at the stored choice, and reconnects (stop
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
    void noteChanged();
    void connectionEvent(VpnConnection::Event event, const QString &serverLabel);
    // Something the user is to be told at once (no server chosen); the application shows it.
    void notice(const QString &text);

private:
    QCoro::Task<> toggleConnection();
    void setStage(TunnelStage stage);
    void onTunnelStage(TunnelStage stage);
    void onServiceAvailable(bool available);
    void onServiceError(const QString &message, TunnelProtocol::ErrorCode code);
    void setFailure(ConnectionFailure failure, const QString &detail = {});
    void updateFiguresActive();
    void beginRescue();
    void rescueOn(const QString &entry);
    void planRescueFrom(const QString &entry);
    void restartOnChosen();
    void rescueStep();
    void takeStep(const ReconnectPlan::Step &step);
    void endRescue();
    void cancelRescue();
    QCoro::Task<> startOn(QString node);
    void setNote(const QString &key, const QString &server = {});
    void setChosenServer(const QString &entry);
    // The tunnel is wanted up, or no longer (by the user, or after a failure only the user
    // can resolve).
    void setWanted(bool up) { m_intent.up = up; }
    // What a start with this entry sends: an own server's own configuration, or the
    // provider's with the entry's endpoint; empty when the own server is gone.
    QString configurationFor(const QString &entry) const;

    TunnelBackend *m_backend;
    OwnServers *m_ownServers;
    ConnectionFigures *m_figures;
    LeakProtectionSettings *m_leakProtection;
    ConnectionSettings *m_settings;
    SplitTunnelSettings *m_splitTunnel;
    Ticker *m_rescueTicker;
    std::optional<ReconnectPlan> m_plan;  // while a lost tunnel is being brought back
    int m_secondsLost = 0;
    QString m_attemptNode;  // the entry the latest attempt started with
    QString m_noteKey;
    QString m_noteServer;
    bool m_following = false;
    bool m_figuresInSight = false;
    TunnelStage m_stage = TunnelStage::disconnected;
    ConnectionIntent m_intent;
    ConnectionFailure m_failure = ConnectionFailure::none;
    QString m_failureDetail;
    // The service went away while the tunnel was wanted: once it is back, its first stage
    // decides whether the tunnel must be started again.
    bool m_resumePending = false;
    // The service went away: the one that comes back may be of another version.
    bool m_askVersionOnReturn = false;
};
