/*
 * Creates, and later deletes, the server on m_thread through blocking calls queued to m_context.
 */
#include "answer_server.h"

#include "https_test_server.h"
#include "test_certificates.h"

AnswerServer::AnswerServer(const QString &path, const QByteArray &body)
{
    TestCertificates::shared();  // made here once: it runs the openssl command
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    // Blocking until the lambda ends means m_authority is set before the constructor returns.
    QMetaObject::invokeMethod(
        m_context,
        [this, path, body] {
            m_server = new HttpsTestServer;
            m_server->routeFixed(path, 200, "application/json", body);
            m_authority = m_server->authority();
        },
        Qt::BlockingQueuedConnection);
}

AnswerServer::~AnswerServer()
{
    // Must precede quit(): without a running event loop on m_thread this call would wait forever.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server;
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}
