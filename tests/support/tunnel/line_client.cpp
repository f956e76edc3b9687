/*
 * Speaks the line protocol with blocking socket waits, so a test needs no running event loop.
 * Incoming bytes gather in m_buffer and next() cuts one line off at a time; nextReply() and
 * waitForStage() are loops over next() that drop what does not match, so a skipped message cannot
 * be read again later.
 */
#include "line_client.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

bool LineClient::connectTo(const QString &socketPath)
{
    m_socket.connectToServer(socketPath);
    return m_socket.waitForConnected(5000);
}

void LineClient::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.waitForBytesWritten(5000);
}

void LineClient::sendRequest(int id, const QString &method, const QJsonObject &arguments)
{
    const QJsonObject request{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("arguments"), arguments}};
    send(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

std::optional<QJsonObject> LineClient::next(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_buffer.contains('\n')) {
        // Data may already have arrived while we were writing: waiting for more would miss it.
        if (m_socket.bytesAvailable() == 0
            && (deadline.hasExpired() || !m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))))
            return std::nullopt;
        m_buffer += m_socket.readAll();
    }
    const qsizetype newline = m_buffer.indexOf('\n');
    const QByteArray line = m_buffer.left(newline);
    // One read may bring several lines; the rest stays for the next call, which then returns
    // without touching the socket.
    m_buffer.remove(0, newline + 1);
    // A line that is not a JSON object gives an empty object, not nullopt.
    return QJsonDocument::fromJson(line).object();
}

std::optional<QJsonObject> LineClient::nextReply(int timeoutMs)
{
    // The timeout starts anew for each message, so a stream of events can stretch the whole wait
    // beyond timeoutMs.
    while (auto message = next(timeoutMs)) {
        if (message->contains(QStringLiteral("id")))
            return message;
    }
    return std::nullopt;
}

bool LineClient::waitForStage(const QString &code, int timeoutMs)
{
    while (auto message = next(timeoutMs)) {
        if (message->value(QStringLiteral("event")) == QLatin1String("stage")
            && message->value(QStringLiteral("code")) == code)
            return true;
    }
    return false;
}
