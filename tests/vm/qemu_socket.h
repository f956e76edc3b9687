#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <functional>

// A local socket that qemu connects to (a chardev in client mode, so nothing polls for a
// socket file), read line by line. Every wait is bounded by its deadline and keeps the event
// loop running: the stand-ins the guest talks to live in the test's own process.
class QemuSocket : public QObject
{
    Q_OBJECT

public:
    explicit QemuSocket(const QString &path, QObject *parent = nullptr);

    // Forgets the connection of an earlier qemu, before the next one starts.
    void reset();
    QString path() const { return m_server.fullServerName(); }
    bool isListening() const { return m_server.isListening(); }
    // Until qemu has connected; false at the deadline or when qemu is gone (`stillRunning`).
    bool waitForConnection(QDeadlineTimer deadline, const std::function<bool()> &stillRunning);
    bool isConnected() const { return m_socket && m_socket->state() == QLocalSocket::ConnectedState; }
    // The next whole line without its line feed; empty at the deadline or when the
    // connection ended (`ended()`).
    QByteArray takeLine(QDeadlineTimer deadline);
    bool ended() const { return m_ended; }
    void write(const QByteArray &bytes);

private:
    QLocalServer m_server;
    QLocalSocket *m_socket = nullptr;
    QByteArray m_buffer;
    bool m_ended = false;
};
