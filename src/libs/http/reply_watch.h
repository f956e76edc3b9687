#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QNetworkReply;

// Watches one reply for the limits the client puts on a request:
// - connecting (TCP and TLS) must finish within the connect time-out; the timer is armed
//   when the socket starts connecting and disarmed once the connection is up;
// - the whole exchange must end before the request's deadline, however slowly the
//   answer trickles in (a server that sends its headers and then a byte a minute);
// - the body must not grow beyond a byte limit. The watch reads the body as it arrives
//   and holds Qt's own buffer small, so no more than the limit (plus one read) is ever
//   held in memory, whatever the server sends.
// A breach aborts the reply; the flags tell the client why it ended.
class ReplyWatch : public QObject
{
    Q_OBJECT

public:
    ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds deadline,
               qint64 maxBodyBytes);

    bool timedOut() const { return m_timedOut; }
    bool deadlinePassed() const { return m_deadlinePassed; }
    bool tooLarge() const { return m_tooLarge; }
    // The body read so far, with whatever the reply still holds.
    QByteArray takeBody();

    // What Qt may buffer ahead of the watch reading it.
    static constexpr qint64 readBufferBytes = 64 * 1024;

private:
    void readBody();
    // Aborting later, from the event loop, keeps the finished reply from resuming the
    // waiting request inside one of this object's own slots.
    void abortSoon();

    QPointer<QNetworkReply> m_reply;
    QTimer m_connectTimer;
    QTimer m_deadlineTimer;
    qint64 m_maxBodyBytes;
    QByteArray m_body;
    bool m_timedOut = false;
    bool m_deadlinePassed = false;
    bool m_tooLarge = false;
};
