#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QString>
#include <optional>

// A bare client of the service's line protocol, for tests that send raw bytes.
class LineClient
{
public:
    bool connectTo(const QString &socketPath);
    void send(const QByteArray &bytes);
    void sendRequest(int id, const QString &method, const QJsonObject &arguments = {});

    // The next JSON object from the service, or nullopt if none arrives in time.
    std::optional<QJsonObject> next(int timeoutMs = 10000);
    // The next reply (skipping events).
    std::optional<QJsonObject> nextReply(int timeoutMs = 10000);
    // Reads until a stage event with this code; false if the stream ends first.
    bool waitForStage(const QString &code, int timeoutMs = 30000);
    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

private:
    QLocalSocket m_socket;
    QByteArray m_buffer;
};
