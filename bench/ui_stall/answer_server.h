#pragma once
#include <QByteArray>
#include <QString>
#include <QThread>

class HttpsTestServer;

// The HTTPS stand-in server of standins/ serving one fixed JSON answer, run on a thread of
// its own: its TLS encryption and sending must not be counted as the client's stalls.
class AnswerServer
{
public:
    AnswerServer(const QString &path, const QByteArray &body);
    ~AnswerServer();

    QString authority() const { return m_authority; }  // "127.0.0.1:<port>"

private:
    QThread m_thread;
    QObject *m_context = nullptr;  // lives on m_thread
    HttpsTestServer *m_server = nullptr;
    QString m_authority;
};
