#pragma once
#include "https_test_server.h"

#include <QStringList>
#include <memory>

// Stand-in configuration mirrors on one HTTPS server on loopback, each at its own path
// ("/m1", "/m2", …), plus mirrors on a port that refuses connections.
class MirrorSet
{
public:
    MirrorSet();

    // A mirror that answers with this status, content type and body.
    void add(int status, const QByteArray &contentType, const QByteArray &body);
    // A mirror whose connection is refused.
    void addRefused();

    QStringList urls() const { return m_urls; }
    // The paths requested so far, in order (refused mirrors never see a request).
    QStringList requestedPaths() const;

private:
    std::unique_ptr<HttpsTestServer> m_server;
    QStringList m_urls;
};
