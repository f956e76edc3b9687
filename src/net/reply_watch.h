#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QNetworkReply;

// Watches one reply for the two limits the client puts on a request:
// - connecting (TCP and TLS) must finish within the connect time-out; the timer is armed
//   when the socket starts connecting and disarmed once the connection is up, so a slow
//   answer after connecting is never cut off (there is no send or receive time-out);
// - the body must not grow beyond a byte limit.
// Either breach aborts the reply; the flags tell the client why it ended.
class ReplyWatch : public QObject
{
    Q_OBJECT

public:
    ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds connectTimeout, qint64 maxBodyBytes);

    bool timedOut() const { return m_timedOut; }
    bool tooLarge() const { return m_tooLarge; }

private:
    // Aborting later, from the event loop, keeps the finished reply from resuming the
    // waiting request inside one of this object's own slots.
    void abortSoon();

    QPointer<QNetworkReply> m_reply;
    QTimer m_connectTimer;
    qint64 m_maxBodyBytes;
    bool m_timedOut = false;
    bool m_tooLarge = false;
};
