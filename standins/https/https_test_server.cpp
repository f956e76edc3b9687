/*
 * Listens with TLS on a port the system picks and turns an incoming request into a
 * RecordedRequest, which is stored if keeping is on, announced by its path and handed to the
 * handler of exactly that path. When handleRequest finds no handler it returns false, and the Qt
 * base class then calls missingHandler for the 404.
 */
#include "https_test_server.h"

#include "test_certificates.h"

#include <QHttpServerRequest>
#include <QMetaEnum>

// The first match wins when a header is repeated. A missing header and an empty one both give an
// empty array; headerCount tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

int RecordedRequest::headerCount(const QByteArray &name) const
{
    return int(std::count_if(headers.cbegin(), headers.cend(),
                             [&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; }));
}

HttpsTestServer::HttpsTestServer(QObject *parent)
    : HttpsTestServer(QHostAddress(QHostAddress::LocalHost), parent)
{
}

HttpsTestServer::HttpsTestServer(const QHostAddress &address, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_address(address)
{
    const TestCertificates &certificates = TestCertificates::shared();
    // Must come before listen, which decides by this setup whether the port speaks TLS or plain
    // HTTP.
    sslSetup(certificates.serverCertificate(), certificates.serverKey());
    // Port 0 asks the system for a free port; listen returns the one chosen, or 0 on failure.
    m_port = listen(address, 0);
    if (m_port == 0)
        qFatal("HttpsTestServer: cannot listen on %s", qPrintable(address.toString()));
}

QString HttpsTestServer::authority() const
{
    return QStringLiteral("%1:%2").arg(m_address.toString()).arg(m_port);
}

QString HttpsTestServer::origin() const
{
    return QStringLiteral("https://") + authority();
}

// A second handler for the same path replaces the first.
void HttpsTestServer::route(const QString &path, Handler handler)
{
    m_routes.insert(path, std::move(handler));
}

void HttpsTestServer::routeFixed(const QString &path, int status, const QByteArray &contentType, const QByteArray &body)
{
    // Captures copies, because the handler runs long after the arguments are gone.
    route(path, [=](const RecordedRequest &, QHttpServerResponder &&responder) {
        respond(responder, status, contentType, body);
    });
}

QList<RecordedRequest> HttpsTestServer::requestsTo(const QString &path) const
{
    // The query is left out of the comparison, so a request for /geoip?x=1 counts as one to
    // /geoip.
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests)
        if (request.url.path() == path)
            matching << request;
    return matching;
}

void HttpsTestServer::respond(QHttpServerResponder &responder, int status, const QByteArray &contentType,
                              const QByteArray &body)
{
    responder.write(body, contentType, static_cast<QHttpServerResponder::StatusCode>(status));
}

bool HttpsTestServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded;
    const auto methods = QMetaEnum::fromType<QHttpServerRequest::Method>();
    // The enum key is spelled "Get"; handlers compare with "GET".
    recorded.method = QByteArray(methods.valueToKey(int(request.method()))).toUpper();
    recorded.url = request.url();
    recorded.headers = request.headers();
    recorded.body = request.body();
    recorded.peer = request.remoteAddress();
    // Stored before the route lookup, so requests answered with 404 are kept too.
    if (m_keepingRequests)
        m_requests << recorded;
    const QString path = recorded.url.path();
    emit requestReceived(path);

    const auto handler = m_routes.constFind(path);
    if (handler == m_routes.cend())
        return false;
    (*handler)(recorded, makeResponder(request, socket));
    // True means the request was taken, even if the handler kept the responder to answer later.
    return true;
}

void HttpsTestServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket)
        .write(QByteArray("no such route"), QByteArray("text/plain"), QHttpServerResponder::StatusCode::NotFound);
}
