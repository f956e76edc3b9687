/*
 * Builds a list of mirror URLs served by one HTTPS test server and reads back which paths were
 * requested. The number of URLs so far picks the next default path, and the path added last is
 * where a signature goes, so a signature has to follow its mirror directly.
 */
#include "mirror_set.h"

#include "refusing_port.h"

MirrorSet::MirrorSet()
    : m_server(std::make_unique<HttpsTestServer>())
{
}

QString MirrorSet::pathOrNext(const QString &path) const
{
    // Refused mirrors count too: after one refused and one served mirror, the next default is
    // "/m3".
    return path.isEmpty() ? QStringLiteral("/m%1").arg(m_urls.size() + 1) : path;
}

void MirrorSet::add(int status, const QByteArray &contentType, const QByteArray &body, const QString &path)
{
    const QString mirrorPath = pathOrNext(path);
    m_server->routeFixed(mirrorPath, status, contentType, body);
    m_urls << m_server->origin() + mirrorPath;
    m_lastPath = mirrorPath;
}

void MirrorSet::addSignature(const QByteArray &signature)
{
    Q_ASSERT(!m_lastPath.isEmpty());
    m_server->routeFixed(m_lastPath + QStringLiteral(".sig"), 200, "text/plain", signature);
}

void MirrorSet::addRefused(const QString &path)
{
    m_urls << QStringLiteral("https://127.0.0.1:%1").arg(refusingLoopbackPort()) + pathOrNext(path);
    // With no path kept, addSignature() asserts instead of signing an earlier mirror.
    m_lastPath.clear();
}

QStringList MirrorSet::requestedPaths() const
{
    return requestedPaths(false);
}

QStringList MirrorSet::requestedSignaturePaths() const
{
    return requestedPaths(true);
}

QStringList MirrorSet::requestedPaths(bool signatures) const
{
    QStringList paths;
    for (const RecordedRequest &request : m_server->requests())
        if (request.url.path().endsWith(QLatin1String(".sig")) == signatures)
            paths << request.url.path();
    return paths;
}
