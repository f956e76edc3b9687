#pragma once

#include "line_buffer.h"

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QSet>
#include <sys/types.h>

class QLocalSocket;
class TunnelController;

// The local socket clients talk to. Each connection is checked once, by the kernel's
// record of its peer; only the uids given on the command line, and the members of the
// groups given there (primary or supplementary), may send commands.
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
        bool allowed = false;
        LineBuffer buffer;
    };

    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void handleLine(Client &client, const QByteArray &line);
    void broadcast(const QByteArray &line);
    Client *find(QLocalSocket *socket);
    bool mayCommand(uid_t uid, int socketDescriptor) const;

    static constexpr int maxClients = 64;

    TunnelController *m_controller;
    QSet<uid_t> m_allowedUids;
    QSet<gid_t> m_allowedGroups;
    QLocalServer m_server;
    QList<Client *> m_clients;
};
