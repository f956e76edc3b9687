#pragma once

#include "protocol.h"

#include <QObject>
#include <QPointer>
#include <chrono>

class TunnelSession;

// Carries out the three commands and keeps the one current stage that every client sees.
// At most one tunnel exists; a new start replaces the old tunnel.
class TunnelController : public QObject
{
    Q_OBJECT
public:
    explicit TunnelController(std::chrono::milliseconds handshakeTimeout, QObject *parent = nullptr);
    ~TunnelController() override;

    QString stage() const { return m_stage; }

    // Validates the request and replies at once; the work itself follows on the event loop
    // and is reported through stageChanged.
    QByteArray handle(const Request &request);

    // Reports "exiting" and removes the tunnel without further stage reports.
    void shutDown();

signals:
    void stageChanged(const QString &code);
    void tunnelFailed(const QString &message);

private:
    QString initialize(const QJsonObject &arguments);
    QString start(const QJsonObject &arguments);
    QString stop();
    void replaceTunnel(TunnelSession *next);
    void setStage(const QString &code);
    QString nextInterfaceName();

    std::chrono::milliseconds m_handshakeTimeout;
    QPointer<TunnelSession> m_session;
    QString m_stage = QStringLiteral("disconnected");
    QString m_tunnelName;
    int m_interfaceCounter = 0;
};
