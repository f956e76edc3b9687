#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <stdexcept>

#include "tunnel/tunnel_figures.h"
#include "tunnel_protocol.h"
#include "tunnel_stage.h"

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
        otherVersion,    // the service speaks another version of the control channel (an upgrade half done)
    };
    TunnelError(Reason reason, const QString &method, const QString &detail,
                TunnelProtocol::ErrorCode code = TunnelProtocol::ErrorCode::failed)
        : std::runtime_error((method + QStringLiteral(": ") + detail).toStdString())
        , m_reason(reason)
        , m_detail(detail)
        , m_code(code)
    {
    }
    Reason reason() const { return m_reason; }
    // The service's own words (or ours when it could not be asked), without the method.
    QString detail() const { return m_detail; }
    // For refused: what kind of failure the service named.
    TunnelProtocol::ErrorCode code() const { return m_code; }

private:
    Reason m_reason;
    QString m_detail;
    TunnelProtocol::ErrorCode m_code;
};

// The program's side of the privileged tunnel service, whatever carries it: on Linux a
// local socket to velmora-tunnel-service (TunnelClient); on Windows it would be the
// service's named pipe. The VPN connection only speaks to this.
class TunnelBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // This platform's backend, set up from the settings as they are now (on Linux the
    // tunnel socket and the service's user id).
    static TunnelBackend *create(QObject *parent = nullptr);

    virtual TunnelStage stage() const = 0;
    // Whether a connection to the service is open right now.
    virtual bool serviceAvailable() const = 0;

    // Each completes once the service has taken the request; throws TunnelError otherwise.
    // initialize also throws when the service speaks another protocol version (otherVersion),
    // and start does so on such a service too.
    virtual QCoro::Task<void> initialize(QString name) = 0;
    virtual QCoro::Task<void> start(QString serverAddress, QString wgQuickConfig) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // The connected tunnel's figures (unknown while it is not connected); throws TunnelError.
    virtual QCoro::Task<TunnelFigures> status() = 0;
    // The leak protection the service enforces: whether the local network stays reachable
    // while the tunnel is wanted, and whether everything is blocked while it is not.
    virtual QCoro::Task<void> setFirewall(bool allowLocalNetwork, bool blockWithoutTunnel) = 0;
    // What the service tells support about itself (the TunnelProtocol::Diagnostics members);
    // throws TunnelError.
    virtual QCoro::Task<QJsonObject> diagnostics() = 0;
    // The calling user's split tunnel: mode "off", "exclude" or "only" and the desktop ids
    // of the apps it names; throws TunnelError.
    virtual QCoro::Task<void> setSplitTunnel(QString mode, QStringList apps) = 0;
    // Probes sent outside the tunnel while it is connected, counted by the service: the
    // reply's "leakCheck" object ({probes: [{name, outside}], outside}); throws TunnelError
    // (also while not connected).
    virtual QCoro::Task<QJsonObject> leakCheck() = 0;
    // Whether a command still waits for its reply: a short-lived caller stays until none does.
    virtual bool awaitingReplies() const = 0;

signals:
    void stageChanged(TunnelStage stage);
    // The connection to the service was made (true) or lost (false).
    void serviceAvailableChanged(bool available);
    // The service reported a problem outside any reply, e.g. a tunnel that failed to come up.
    void serviceError(const QString &message, TunnelProtocol::ErrorCode code = TunnelProtocol::ErrorCode::failed);
    // The service's leak-protection switches were changed, by this program or another
    // (another user's, the command line's); also their values as a status reply told them,
    // changed or not.
    void firewallChanged(bool allowLocalNetwork, bool blockWithoutTunnel);
    // A status reply told this user's split tunnel: its mode and how many of the user's
    // running app scopes the service holds as chosen right now.
    void splitTunnelReported(const QString &mode, int caught);
};
