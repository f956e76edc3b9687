#pragma once
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QList>
#include <QPair>
#include <QUrl>
#include <functional>

// A request as the stand-in received it, kept for the test to inspect.
struct RecordedRequest {
    QByteArray method;
    QUrl url;  // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;  // the connection's far end

    // The value of a header, its name compared without regard to letter case.
    QByteArray header(const QByteArray &name) const;
    // How many headers of that name arrived, in any letter case.
    int headerCount(const QByteArray &name) const;
};

// An HTTPS server on 127.0.0.1 (or another address the certificate names, see
// TestCertificates) with the shared test certificate: the base of every stand-in service
// (account service, mirrors, mailbox, geolocation). Routes are exact paths; a handler may
// answer at once or keep the responder and answer later.
class HttpsTestServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Handler = std::function<void(const RecordedRequest &request, QHttpServerResponder &&responder)>;

    explicit HttpsTestServer(QObject *parent = nullptr);
    // Listens on another local address than 127.0.0.1 (an IPv4 address).
    explicit HttpsTestServer(const QHostAddress &address, QObject *parent = nullptr);

    quint16 port() const { return m_port; }
    QString authority() const;  // "<address>:<port>", e.g. "127.0.0.1:<port>"
    QString origin() const;     // "https://<address>:<port>"

    void route(const QString &path, Handler handler);
    // Convenience: a fixed answer.
    void routeFixed(const QString &path, int status, const QByteArray &contentType, const QByteArray &body);

    // Whether requests are kept for requests() (the default). A server whose requests carry
    // credentials (the account service) keeps none.
    void setKeepingRequests(bool keep) { m_keepingRequests = keep; }
    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;

    // Writes an answer with any status code.
    static void respond(QHttpServerResponder &responder, int status, const QByteArray &contentType,
                        const QByteArray &body);

signals:
    void requestReceived(const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QHostAddress m_address;
    quint16 m_port = 0;
    QHash<QString, Handler> m_routes;
    QList<RecordedRequest> m_requests;
    bool m_keepingRequests = true;
};
