#pragma once

#include "tunnel_stage.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <stdexcept>

class QLocalSocket;
struct ServiceMessage;

// A command the tunnel service refused, or could not be asked because it is not reachable.
class TunnelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The program's handle on the privileged tunnel service: sends commands over its local
// socket and follows the stages it reports. When the service is not there (or goes away)
// the stage is noConnection and the client keeps trying to reconnect in the background.
class TunnelClient : public QObject
{
    Q_OBJECT
public:
    static constexpr auto providerBundleIdentifier = "com.ostrand.wireguardvpn.WGExtension";

    explicit TunnelClient(QString socketPath, QObject *parent = nullptr);
    ~TunnelClient() override;

    TunnelStage stage() const { return m_stage; }

    // Each completes once the service has taken the request; throws TunnelError otherwise.
    QCoro::Task<void> initialize(QString name);
    QCoro::Task<void> start(QString serverAddress, QString wgQuickConfig);
    QCoro::Task<void> stop();

signals:
    void stageChanged(TunnelStage stage);
    // The service reported a problem outside any reply, e.g. a tunnel that failed to come up.
    void serviceError(const QString &message);
    // Internal: a reply (or the loss of the connection) settled the call with this id.
    void callSettled(int id);

private:
    QCoro::Task<void> call(QString method, QJsonObject arguments);
    void connectToService();
    void onReadyRead();
    void onConnectionLost();
    void handleMessage(const ServiceMessage &message);
    void setStage(TunnelStage stage);

    QString m_socketPath;
    QLocalSocket *m_socket;
    QTimer m_retry;
    QByteArray m_buffer;
    TunnelStage m_stage = TunnelStage::disconnected;
    int m_nextId = 0;
    QSet<int> m_inFlight;
    QHash<int, QString> m_settled;  // id -> error text, empty on success
};
