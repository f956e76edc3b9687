/*
 * Serves scripted raw answers on a loopback port that the system picks. Each connection gathers
 * bytes until the blank line that ends a request head, then hands its socket to the script once.
 * The endless body keeps itself going from the socket's bytesWritten signal, so the client's
 * reading sets its pace. The threaded variant builds and destroys both objects on its own thread
 * through blocking calls, so the URL is ready when its constructor returns.
 */
#include "scripted_http_server.h"

#include <QTcpSocket>

ScriptedHttpServer::ScriptedHttpServer(Script script, QObject *parent)
    : QObject(parent)
    , m_script(std::move(script))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Head and flag belong to one connection and live as long as the lambda that holds
            // them.
            auto head = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, answered] {
                *head += socket->readAll();
                if (*answered || !head->contains("\r\n\r\n"))
                    return;
                *answered = true;  // one request per connection is all these answers need
                m_script(socket);
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("the scripted HTTP server cannot listen");
}

QString ScriptedHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void EndlessChunkedBody::start(QTcpSocket *socket)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        if (socket->bytesToWrite() == 0)
            sendChunk(socket);
    });
    sendChunk(socket);
}

void EndlessChunkedBody::sendChunk(QTcpSocket *socket)
{
    static const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'z') + "\r\n";
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(chunk);
    m_bytesSent += 0x10000;
}

EndlessBodyServer::EndlessBodyServer()
{
    m_context.moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            m_body = new EndlessChunkedBody;
            m_server = new ScriptedHttpServer([body = m_body](QTcpSocket *socket) { body->start(socket); });
            // The port fills the first slot and the path slot becomes a new %1, which url() fills
            // later.
            m_url = m_server->url(QStringLiteral("%1"));
        },
        Qt::BlockingQueuedConnection);
}

EndlessBodyServer::~EndlessBodyServer()
{
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // The server goes first because its script holds a bare pointer to the body.
            delete m_server;
            delete m_body;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}
