#pragma once

#include "tunnel_figures.h"
#include "tunnel_stage.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <stdexcept>
#include <sys/types.h>

class QLocalSocket;
struct ServiceMessage;

// A command the tunnel service refused, or could not be asked because it is not reachable.
class TunnelError : public std::runtime_error
{
public:
    // Why, in the terms the user is told.
    enum class Reason {
        serviceMissing,  // nothing answers on the socket: not running or not installed
        notAllowed,      // the service refuses this user
        refused,         // the service answered with an error (e.g. an invalid configuration)
        connectionLost,  // the connection broke or the service did not answer in time
    };
    TunnelError(Reason reason, const QString &method, const QString &detail)
        : std::runtime_error((method + QStringLiteral(": ") + detail).toStdString())
        , m_reason(reason)
        , m_detail(detail)
    {
    }
    Reason reason() const { return m_reason; }
    // The service's own words (or ours when it could not be asked), without the method.
    QString detail() const { return m_detail; }

private:
    Reason m_reason;
    QString m_detail;
};

// The program's handle on the privileged tunnel service: sends commands over its local
// socket and follows the stages it reports. When the service is not there (or goes away)
// the stage is noConnection and the client keeps trying to reconnect in the background.
// Commands carry the WireGuard private key, so they go only to a listener that the
// kernel says runs as the service's uid (SO_PEERCRED); any other is dropped unheard.
class TunnelClient : public QObject
{
    Q_OBJECT
public:
    static constexpr auto providerBundleIdentifier = "com.ostrand.wireguardvpn.WGExtension";

    // serviceUid: the uid the tunnel service runs as (root, unless the settings say otherwise).
    explicit TunnelClient(QString socketPath, uid_t serviceUid = 0, QObject *parent = nullptr);
    ~TunnelClient() override;

    TunnelStage stage() const { return m_stage; }
    // Whether a connection to the service is open right now.
    bool serviceAvailable() const { return m_available; }

    // Each completes once the service has taken the request; throws TunnelError otherwise.
    QCoro::Task<void> initialize(QString name);
    QCoro::Task<void> start(QString serverAddress, QString wgQuickConfig);
    QCoro::Task<void> stop();
    // The connected tunnel's figures (unknown while it is not connected); throws TunnelError.
    QCoro::Task<TunnelFigures> status();
    // The leak protection the service enforces: whether the local network stays reachable
    // while the tunnel is wanted, and whether everything is blocked while it is not.
    QCoro::Task<void> setFirewall(bool allowLocalNetwork, bool blockWithoutTunnel);

signals:
    void stageChanged(TunnelStage stage);
    // The connection to the service was made (true) or lost (false).
    void serviceAvailableChanged(bool available);
    // The service reported a problem outside any reply, e.g. a tunnel that failed to come up.
    void serviceError(const QString &message);
    // Internal: a reply (or the loss of the connection) settled the call with this id.
    void callSettled(int id);

private:
    // The reply's "status" object (empty for the other methods).
    QCoro::Task<QJsonObject> call(QString method, QJsonObject arguments);
    void connectToService();
    void onReadyRead();
    void onConnectionLost();
    void handleMessage(const ServiceMessage &message);
    void setStage(TunnelStage stage);
    void setAvailable(bool available);

    // Whether the listener on the present connection runs as the service's uid.
    void verifyListener();

    QString m_socketPath;
    uid_t m_serviceUid;
    bool m_listenerVerified = false;
    QString m_listenerProblem;  // why the last listener was not taken for the service
    QLocalSocket *m_socket;
    QTimer m_retry;
    QByteArray m_buffer;
    TunnelStage m_stage = TunnelStage::disconnected;
    bool m_available = false;
    bool m_denied = false;  // the service refused this user on the present connection
    int m_nextId = 0;
    QSet<int> m_inFlight;
    QHash<int, QString> m_settled;       // id -> error text, empty on success
    QHash<int, QJsonObject> m_statuses;  // id -> the "status" an ok reply carried
    QSet<int> m_lost;                    // settled because the connection broke
    QSet<int> m_deniedCalls;             // calls the service refused by closing a denied connection
};
