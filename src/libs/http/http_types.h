#pragma once
#include "http/http_value.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Ordered name/value pairs: query parameters and map bodies keep the caller's order.
using HttpParams = QList<QPair<QString, QString>>;

// Request headers in order; names compare without regard to letter case, as in HTTP.
class HttpHeaders
{
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<QPair<QByteArray, QByteArray>> headers);

    // Replaces every header of that name, in any letter case, by one with this value.
    void set(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);
    bool contains(const QByteArray &name) const;
    QByteArray value(const QByteArray &name) const;
    const QList<QPair<QByteArray, QByteArray>> &list() const { return m_headers; }

private:
    QList<QPair<QByteArray, QByteArray>> m_headers;
};

// Per-request options beyond the target, the query and the body.
struct HttpOptions {
    HttpHeaders headers;      // may name a "Content-Type"
    qint64 maxBodyBytes = 0;  // 0: the client's default cap
    bool logBodies = true;    // false: the traffic log shows only body sizes
};

// An outgoing request after URL forming and body encoding; interceptors may change it.
struct HttpRequest {
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    HttpParams bodyFields;  // the map body before encoding, for the logger
    HttpOptions options;
};

// A response with an accepted status, its body decoded.
struct HttpResponse {
    HttpRequest request;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    HttpValue value;
};

// A failed request: the message and code the caller gets.
struct HttpFault {
    HttpRequest request;
    QString message;
    int code = -1;
    QByteArray contentType;  // of the error response, when one arrived
    QByteArray body;         // the error response's body, when one arrived
};
