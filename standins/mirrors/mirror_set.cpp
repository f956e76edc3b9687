#include "mirror_set.h"

#include "refusing_port.h"

MirrorSet::MirrorSet()
    : m_server(std::make_unique<HttpsTestServer>())
{
}

QString MirrorSet::pathOrNext(const QString &path) const
{
    return path.isEmpty() ? QStringLiteral("/m%1").arg(m_urls.size() + 1) : path;
}

void MirrorSet::add(int status, const QByteArray &contentType, const QByteArray &body, const QString &path)
{
    const QString mirrorPath = pathOrNext(path);
    m_server->routeFixed(mirrorPath, status, contentType, body);
    m_urls << m_server->origin() + mirrorPath;
}

void MirrorSet::addRefused(const QString &path)
{
    m_urls << QStringLiteral("https://127.0.0.1:%1").arg(refusingLoopbackPort()) + pathOrNext(path);
}

QStringList MirrorSet::requestedPaths() const
{
    QStringList paths;
    for (const RecordedRequest &request : m_server->requests())
        paths << request.url.path();
    return paths;
}
