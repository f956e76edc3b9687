#include "http/reply_watch.h"

#include <QNetworkReply>
#include <utility>

ReplyWatch::ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds connectTimeout,
                       std::chrono::milliseconds deadline, qint64 maxBodyBytes)
    : m_reply(reply)
    , m_maxBodyBytes(maxBodyBytes)
{
    // Qt stops reading from the connection while its buffer is full, so a fast server
    // cannot push more into memory than the watch takes out.
    reply->setReadBufferSize(readBufferBytes);
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(connectTimeout);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        abortSoon();
    });
    m_deadlineTimer.setSingleShot(true);
    m_deadlineTimer.setInterval(std::max(deadline, std::chrono::milliseconds(1)));
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        m_deadlinePassed = true;
        abortSoon();
    });
    m_deadlineTimer.start();
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] { m_connectTimer.start(); });
    // Connected: TLS is up, or (plain HTTP) the request went out, or an answer began.
    for (auto signal : {&QNetworkReply::encrypted, &QNetworkReply::requestSent, &QNetworkReply::metaDataChanged})
        connect(reply, signal, this, [this] { m_connectTimer.stop(); });
    connect(reply, &QNetworkReply::readyRead, this, &ReplyWatch::readBody);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64, qint64 total) {
        if (!m_tooLarge && total > m_maxBodyBytes) {  // announced too large: not worth reading
            m_tooLarge = true;
            abortSoon();
        }
    });
}

void ReplyWatch::readBody()
{
    if (!m_reply || m_tooLarge)
        return;
    m_body += m_reply->read(m_maxBodyBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBodyBytes) {
        m_tooLarge = true;
        m_body.clear();
        abortSoon();
    }
}

QByteArray ReplyWatch::takeBody()
{
    readBody();
    return std::exchange(m_body, {});
}

void ReplyWatch::abortSoon()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_reply)
                m_reply->abort();
        },
        Qt::QueuedConnection);
}
