#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <memory>
#include <optional>

#include "platform/single_instance.h"

// The Linux lock: a lock file in the user's runtime folder; a lock left by a killed copy
// names a process that no longer runs and is taken over. The running copy listens on a
// local socket beside it, which only this user can reach.
class LockFileInstance : public SingleInstance
{
    Q_OBJECT
public:
    // folder: where the lock and the socket live (the user's runtime folder by default).
    explicit LockFileInstance(QObject *parent, QString folder = {});
    ~LockFileInstance() override;

    Outcome claim(const QJsonObject &request) override;
    Answer ask(const QJsonObject &command, int timeoutMs) override;
    QString address() const override { return socketPath(); }
    QString socketPath() const;

private:
    bool listen();
    // Sends one request line to the running copy; its answer line, or nothing when it
    // does not answer within timeoutMs (or is not this user's).
    std::optional<QByteArray> exchange(const QJsonObject &request, int timeoutMs);
    void onNewConnection();
    QCoro::Task<> answerCommand(QLocalSocket *socket, QJsonObject command);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
