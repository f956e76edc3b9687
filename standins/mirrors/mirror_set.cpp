#include "mirror_set.h"

#include "refusing_port.h"

MirrorSet::MirrorSet()
    : m_server(std::make_unique<HttpsTestServer>())
{
}

void MirrorSet::add(int status, const QByteArray &contentType, const QByteArray &body)
{
    const QString path = QStringLiteral("/m%1").arg(m_urls.size() + 1);
    m_server->routeFixed(path, status, contentType, body);
    m_urls << m_server->origin() + path;
}

void MirrorSet::addRefused()
{
    m_urls << QStringLiteral("https://127.0.0.1:%1/m%2").arg(refusingLoopbackPort()).arg(m_urls.size() + 1);
}

QStringList MirrorSet::requestedPaths() const
{
    QStringList paths;
    for (const RecordedRequest &request : m_server->requests())
        paths << request.url.path();
    return paths;
}
