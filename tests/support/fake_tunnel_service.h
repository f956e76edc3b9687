#pragma once
#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>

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
    void failMethod(const QString &method, const QString &error = QStringLiteral("scripted failure"));
    // What a "status" request is answered with; the current stage is added.
    QJsonObject status;
    // What a "diagnostics" request is answered with.
    QJsonObject diagnostics;
    // Broadcasts a stage code and waits until the client had a chance to read it.
    void sendStage(const QString &code);
    // Broadcasts a problem outside any reply, as the service does when a bring-up fails.
    void sendError(const QString &message);
    bool waitForClient(int timeoutMs = 5000);
    // The service stops (its socket closes, clients are cut off) ...
    void goAway();
    // ... and starts again with no tunnel, as a restarted service does.
    void comeBack();

signals:
    void requestReceived();

private:
    void onReadyRead(QLocalSocket *client);

    QTemporaryDir m_folder;
    QString m_path;
    QLocalServer m_server;
    QList<QPointer<QLocalSocket>> m_clients;
    QHash<QString, QString> m_failures;
    QString m_stage = QStringLiteral("disconnected");
};
