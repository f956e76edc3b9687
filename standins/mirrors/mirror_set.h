#pragma once
#include "https_test_server.h"

#include <QStringList>
#include <memory>

// Stand-in configuration mirrors on one HTTPS server on loopback, each at its own path
// ("/m1", "/m2", … unless one is given), plus mirrors on a port that refuses connections.
// The local stand-in stack and the tests build their mirrors with it.
class MirrorSet
{
public:
    MirrorSet();

    // A mirror that answers with this status, content type and body.
    void add(int status, const QByteArray &contentType, const QByteArray &body, const QString &path = {});
    // A mirror whose connection is refused.
    void addRefused(const QString &path = {});
    // Serves a detached signature beside the mirror added last: its path + ".sig".
    void addSignature(const QByteArray &signature);

    QStringList urls() const { return m_urls; }
    // The documents' paths requested so far, in order (refused mirrors never see a
    // request); requests for signatures are left out.
    QStringList requestedPaths() const;
    // The signatures' paths requested so far, in order.
    QStringList requestedSignaturePaths() const;

private:
    // The given path, or "/m<n>" for the n-th mirror.
    QString pathOrNext(const QString &path) const;

    QStringList requestedPaths(bool signatures) const;

    std::unique_ptr<HttpsTestServer> m_server;
    QStringList m_urls;
    QString m_lastPath;
};
