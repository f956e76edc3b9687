#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <sys/types.h>

class QSocketNotifier;

// The listening end of the control socket, which every local user may connect to. Qt's
// QLocalServer closes its socket and removes the file at the first accept() that fails (out
// of descriptors, say), and nobody could connect again while the service ran on, so that no
// restart came either. This one never gives up: when accept() runs short of descriptors or
// memory it waits a moment and accepts again, and should the socket itself stop taking
// connections, it listens anew at the same path.
class SocketListener : public QObject
{
    Q_OBJECT
public:
    explicit SocketListener(QObject *parent = nullptr);
    ~SocketListener() override;

    // Listens at `path` (where nothing may be), connectable by every local user; returns an
    // error text, or an empty string once listening.
    QString listen(const QString &path);

    // How long accepting rests when the process or the system is out of descriptors.
    static constexpr int restMs = 100;
    // Connections taken per turn of the event loop, so that a crowd at the door leaves
    // time to serve the clients already in.
    static constexpr int acceptsPerTurn = 64;
    static constexpr qint64 complaintWindowMs = 10000;

signals:
    // A new connection: non-blocking and closed on exec. The receiver owns the descriptor.
    void accepted(int descriptor);

private:
    QString bindAndListen();
    void acceptWaiting();
    void rest(int error);
    void listenAgain(const char *why);
    void closeSocket();
    void complain(const QString &text);

    QString m_path;
    int m_descriptor = -1;
    ino_t m_inode = 0;                      // the socket file this listener made, so that only it is ever removed
    QSocketNotifier *m_notifier = nullptr;  // a child: it may go while it reports
    QTimer m_resting;
    QElapsedTimer m_lastComplaint;
};
