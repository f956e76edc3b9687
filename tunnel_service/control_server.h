#pragma once

#include "line_buffer.h"
#include "refused_connections.h"
#include "socket_listener.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <sys/types.h>

class QLocalSocket;
class TunnelController;

// The local socket clients talk to. Each connection is checked once, by the kernel's
// record of its peer; only the uids given on the command line, and the members of the
// groups given there (primary or supplementary), may send commands.
// Any local user can connect, so nothing a client does may grow the service without
// bound or crowd out the allowed user:
// - a refused connection is refused at the descriptor (RefusedConnections): its one
//   "denied" event, never read from, closed soon, with a cap on those not yet closed; it
//   never counts toward the client limit, which is for allowed clients;
// - the socket goes on listening whatever happens to accept() (SocketListener);
// - a client whose unsent replies pass maxUnsentBytes (it sends and does not read) is
//   dropped, and no line of it is handled past that point;
// - refused connections are logged one line each, at most refusalLogBurst lines per
//   refusalLogWindowMs, with a count of the ones left out;
// - clients are served in turn, one request each per turn of the event loop, so one that
//   queues a thousand requests delays another's answer by one request, not a thousand; a
//   client's socket is read on only while fewer than maxPendingLines of its lines wait.
class ControlServer : public QObject
{
    Q_OBJECT
public:
    ControlServer(TunnelController *controller, QSet<uid_t> allowedUids, QObject *parent = nullptr);
    ~ControlServer() override;

    void setAllowedGroups(QSet<gid_t> groups) { m_allowedGroups = std::move(groups); }

    // Returns an error text, or an empty string once listening.
    QString listen(const QString &path);

    // Sends what is queued to every client; used before the process exits.
    void flush();

private:
    struct Client {
        QLocalSocket *socket = nullptr;
        uid_t uid = 0;
        LineBuffer buffer;
        QList<LineBuffer::Item> pending;  // read, not yet handled
        bool awaitingReply = false;       // its request is being handled: its next waits, so replies keep their order
    };

public:
    static constexpr int maxClients = 64;
    static constexpr qint64 maxUnsentBytes = 64 * 1024;
    static constexpr int refusalLogBurst = 5;
    static constexpr qint64 refusalLogWindowMs = 10000;
    static constexpr int maxPendingLines = 32;
    static constexpr qint64 readChunkBytes = 4096;

private:
    void onAccepted(int descriptor);
    void logRefusal(uid_t uid);
    void onReadyRead(QLocalSocket *socket);
    void serveNext();
    void serve(Client &client, const LineBuffer::Item &item);
    void handleLine(Client &client, const QByteArray &line);
    // Queues a line for a client; false when that dropped the client (too much unsent).
    bool send(Client &client, const QByteArray &line);
    void drop(Client *client, const char *reason);
    void broadcast(const QByteArray &line);
    Client *find(QLocalSocket *socket);
    bool mayCommand(uid_t uid, int socketDescriptor) const;

    TunnelController *m_controller;
    QSet<uid_t> m_allowedUids;
    QSet<gid_t> m_allowedGroups;
    SocketListener m_listener;
    RefusedConnections m_refused;
    QList<Client *> m_clients;  // allowed clients only
    QTimer m_serveTimer;        // the next turn of serving, as soon as the event loop is free
    qsizetype m_nextClient = 0;
    QElapsedTimer m_refusalWindow;
    int m_refusalsInWindow = 0;
    int m_refusalsNotLogged = 0;
};
