/*
 * Holds one network reply to a connect time-out and a body size limit, driven by the reply's
 * signals and one timer. A breach sets its flag first and queues the abort after it, so the flag
 * can be read when the reply ends.
 */
#include "reply_watch.h"

#include <QNetworkReply>

ReplyWatch::ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds connectTimeout, qint64 maxBodyBytes)
    : m_reply(reply)
    , m_maxBodyBytes(maxBodyBytes)
{
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(connectTimeout);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        abortSoon();
    });
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] { m_connectTimer.start(); });
    // Connected: TLS is up, or (plain HTTP) the request went out, or an answer began.
    for (auto signal : {&QNetworkReply::encrypted, &QNetworkReply::requestSent, &QNetworkReply::metaDataChanged})
        connect(reply, signal, this, [this] { m_connectTimer.stop(); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Qt reports an unknown total as -1, which never breaches; the received count still does.
        // The flag keeps later progress signals from queuing another abort.
        if (!m_tooLarge && (received > m_maxBodyBytes || total > m_maxBodyBytes)) {
            m_tooLarge = true;
            abortSoon();
        }
    });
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
