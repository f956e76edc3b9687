#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <optional>

#include "tunnel_protocol.h"

class QLocalSocket;

// A scripted tunnel service on a local socket, speaking the service's line protocol:
// it records every request, answers ok (or an error for the methods told to fail), and
// sends the stages a test asks for. A client that connects is told the current stage.
class FakeTunnelService : public QObject
{
    Q_OBJECT

public:
    struct Request {
        QString method;
        QJsonObject arguments;
    };

    FakeTunnelService();
    QString socketPath() const { return m_path; }

    QList<Request> requests;
    QList<Request> requestsFor(const QString &method) const;
    // code: the reply's "errorCode", as the real service names the kind of failure.
    void failMethod(const QString &method, const QString &error = QStringLiteral("scripted failure"),
                    TunnelProtocol::ErrorCode code = TunnelProtocol::ErrorCode::failed);
    // What a "status" request is answered with; the current stage is added.
    QJsonObject status;
    // What a "diagnostics" request is answered with.
    QJsonObject diagnostics;
    // What a "leakCheck" request is answered with while the stage is "connected" (the
    // service's probes: {"probes": [{"name", "outside"}], "outside"}); refused otherwise, as
    // the service refuses it without a tunnel.
    QJsonObject leakCheck{{"probes", QJsonArray{QJsonObject{{"name", "tcp"}, {"outside", 0}}}}, {"outside", 0}};
    // The split tunnel as the last valid "splitTunnel" request set it; the status reply
    // tells it with `caught` scopes. A request with a mode or apps the service would refuse
    // is refused.
    QJsonObject splitTunnel{{"mode", "off"}, {"apps", QJsonArray{}}};
    int caught = 0;
    // The version "initialize" is answered with; none, as a service from before versions.
    std::optional<int> protocolVersion = TunnelProtocol::version;
    // Broadcasts a stage code and waits until the client had a chance to read it.
    void sendStage(const QString &code);
    // Broadcasts a problem outside any reply, as the service does when a bring-up fails.
    void sendError(const QString &message, TunnelProtocol::ErrorCode code = TunnelProtocol::ErrorCode::failed);
    bool waitForClient(int timeoutMs = 5000);
    // The service stops (its socket closes, clients are cut off) ...
    void goAway();
    // ... and starts again with no tunnel, as a restarted service does.
    void comeBack();

signals:
    void requestReceived();

private:
    void onReadyRead(QLocalSocket *client);
    // Why the service would refuse this request; empty when it takes it.
    QString refusalOf(const QString &method, const QJsonObject &arguments) const;

    QTemporaryDir m_folder;
    QString m_path;
    QLocalServer m_server;
    QList<QPointer<QLocalSocket>> m_clients;
    QHash<QString, QString> m_failures;
    QHash<QString, TunnelProtocol::ErrorCode> m_failureCodes;
    QString m_stage = QStringLiteral("disconnected");
};
