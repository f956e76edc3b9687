#pragma once

#include "platform/tunnel_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QTimer>
#include <optional>
#include <sys/types.h>

class QLocalSocket;
struct ServiceMessage;

// The Linux tunnel backend, the program's handle on the privileged tunnel service: sends
// commands over its local socket and follows the stages it reports. When the service is not there (or goes away)
// the stage is noConnection and the client keeps trying to reconnect in the background.
// Commands carry the WireGuard private key, so they go only to a listener that the
// kernel says runs as the service's uid (SO_PEERCRED); any other is dropped unheard.
class TunnelClient : public TunnelBackend
{
    Q_OBJECT
public:
    static constexpr auto providerBundleIdentifier = "com.ostrand.wireguardvpn.WGExtension";

    // serviceUid: the uid the tunnel service runs as (root, unless the settings say otherwise).
    explicit TunnelClient(QString socketPath, uid_t serviceUid = 0, QObject *parent = nullptr);
    ~TunnelClient() override;

    TunnelStage stage() const override { return m_stage; }
    bool serviceAvailable() const override { return m_available; }

    QCoro::Task<void> initialize(QString name) override;
    QCoro::Task<void> start(QString serverAddress, QString wgQuickConfig) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<TunnelFigures> status() override;
    QCoro::Task<void> setFirewall(bool allowLocalNetwork, bool blockWithoutTunnel) override;
    QCoro::Task<QJsonObject> diagnostics() override;
    QCoro::Task<void> setSplitTunnel(QString mode, QStringList apps) override;
    QCoro::Task<QJsonObject> leakCheck() override;

    // Whether a command still waits for its reply (its caller has not resumed yet).
    bool awaitingReplies() const override { return !m_inFlight.isEmpty(); }

signals:
    // Internal: a reply (or the loss of the connection) settled the call with this id.
    void callSettled(int id);

private:
    // The reply's "status" object (empty for the other methods).
    QCoro::Task<QJsonObject> call(QString method, QJsonObject arguments);
    void connectToService();
    void onReadyRead();
    void onConnectionLost();
    void handleMessage(const ServiceMessage &message);
    // Throws otherVersion when the service on this connection speaks another version,
    // asking it first when it has not been asked since the connection was made.
    QCoro::Task<void> requireOurVersion(QString method);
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
    bool m_denied = false;                // the service refused this user on the present connection
    QString m_tunnelName;                 // what initialize named, to ask a service met again for its version
    std::optional<int> m_serviceVersion;  // its answer on the present connection (0: it named none)
    int m_nextId = 0;
    QSet<int> m_inFlight;
    QHash<int, QString> m_settled;                       // id -> error text, empty on success
    QHash<int, TunnelProtocol::ErrorCode> m_errorCodes;  // id -> what kind of refusal
    QHash<int, QJsonObject> m_statuses;                  // id -> the "status" an ok reply carried
    QSet<int> m_lost;                                    // settled because the connection broke
    QSet<int> m_deniedCalls;                             // calls the service refused by closing a denied connection
};
