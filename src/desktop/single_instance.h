#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

// One running copy of the program per user. Two copies would race on the preference store
// and on the tunnel, so a later start hands its request (show the window, open a page) to
// the running copy and exits. The lock is a lock file in the user's runtime folder; a lock
// left by a killed copy names a process that no longer runs and is taken over. The running
// copy listens on a local socket beside it, which only this user can reach.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        running,     // this copy holds the lock and answers later starts
        handedOver,  // another copy runs and took the request: exit
        failed,      // another copy holds the lock but did not take the request
        unguarded,   // no lock can be made here (no usable runtime folder): runs alone, unchecked
    };

    // folder: where the lock and the socket live (the user's runtime folder by default).
    explicit SingleInstance(QObject *parent, QString folder = {});
    ~SingleInstance() override;

    // Takes the lock, or hands request to the copy that holds it.
    Outcome claim(const QJsonObject &request);
    QString socketPath() const;

    static constexpr qsizetype maxRequestSize = 64 * 1024;

signals:
    // A later start asked this copy to show itself; request is what it handed over.
    void requested(const QJsonObject &request);

private:
    bool listen();
    bool handOver(const QJsonObject &request);
    void onNewConnection();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
