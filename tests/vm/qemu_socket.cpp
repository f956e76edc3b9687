/*
 * Listens for qemu, gathers what it sends in one buffer and hands that out line by line. The
 * socket's signals fill the buffer and set the end flag while the waits run the event loop.
 */
#include "qemu_socket.h"

#include <QTest>

QemuSocket::QemuSocket(const QString &path, QObject *parent)
    : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(path);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        QLocalSocket *socket = m_server.nextPendingConnection();
        if (isConnected()) {
            delete socket;  // one qemu, one connection
            return;
        }
        reset();
        m_socket = socket;
        connect(m_socket, &QLocalSocket::readyRead, this, [this] { m_buffer += m_socket->readAll(); });
        connect(m_socket, &QLocalSocket::disconnected, this, [this] { m_ended = true; });
        m_buffer += m_socket->readAll();  // what came with the connection
    });
}

void QemuSocket::reset()
{
    if (m_socket) {
        // Without this, a late signal of the old socket could mark the new connection as ended.
        m_socket->disconnect(this);
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_buffer.clear();
    m_ended = false;
}

bool QemuSocket::waitForConnection(QDeadlineTimer deadline, const std::function<bool()> &stillRunning)
{
    // The wait also ends when qemu is gone, so the connection is checked once more.
    return QTest::qWaitFor([&] { return isConnected() || !stillRunning(); }, int(deadline.remainingTime()))
        && isConnected();
}

QByteArray QemuSocket::takeLine(QDeadlineTimer deadline)
{
    const bool arrived = QTest::qWaitFor([&] { return m_buffer.contains('\n') || m_ended; },
                                         int(deadline.remainingTime()));
    // Whole lines left in the buffer are still handed out after the connection ended; an
    // unfinished last one is not.
    const qsizetype end = arrived ? m_buffer.indexOf('\n') : -1;
    if (end < 0)
        return {};
    const QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    return line;
}

void QemuSocket::write(const QByteArray &bytes)
{
    if (!isConnected())
        return;
    m_socket->write(bytes);
    m_socket->flush();
}
