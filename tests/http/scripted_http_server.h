#pragma once
#include <QByteArray>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <functional>

class QTcpSocket;

// A plain HTTP server on 127.0.0.1 that answers every request by a script with the raw
// socket, for answers no well-behaved server gives: a body cut short, a stream that
// stalls after its headers, a body far larger than any limit sent only as fast as the
// client takes it.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    // Called once the request's head has arrived; the script writes (and may close).
    using Script = std::function<void(QTcpSocket *socket)>;

    explicit ScriptedHttpServer(Script script, QObject *parent = nullptr);

    QString url(const QString &path = QStringLiteral("/")) const;

private:
    QTcpServer m_server;
    Script m_script;
};

// A script that streams an endless chunked body, one chunk each time the previous one
// has left the server, and counts the body bytes it handed to the socket.
class EndlessChunkedBody : public QObject
{
    Q_OBJECT

public:
    void start(QTcpSocket *socket);
    qint64 bytesSent() const { return m_bytesSent; }

private:
    void sendChunk(QTcpSocket *socket);

    std::atomic<qint64> m_bytesSent = 0;  // read from the test's thread
};

// An endless chunked body served from a thread of its own: like a remote server, it keeps
// writing while the client's thread is busy, so only the client's own reading holds it back.
class EndlessBodyServer
{
public:
    EndlessBodyServer();
    ~EndlessBodyServer();
    EndlessBodyServer(const EndlessBodyServer &) = delete;
    EndlessBodyServer &operator=(const EndlessBodyServer &) = delete;

    QString url(const QString &path) const { return m_url.arg(path); }
    qint64 bytesSent() const { return m_body->bytesSent(); }

private:
    QThread m_thread;
    QObject m_context;  // lives in m_thread: what runs there is queued on it
    EndlessChunkedBody *m_body = nullptr;
    ScriptedHttpServer *m_server = nullptr;
    QString m_url;
};
