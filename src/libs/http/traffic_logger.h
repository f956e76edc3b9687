#pragma once
#include "http/http_interceptor.h"

#include <QString>
#include <functional>

// Writes every request (method, full URL, headers, body), every accepted response's body
// and every fault to the debug log: JSON compact, lines wrapped at 90 characters,
// credentials masked, no response headers. Requests with logBodies off show only sizes.
// A redaction given takes each entry whole, before it is cut or wrapped into lines.
class TrafficLogger : public HttpInterceptor
{
public:
    using Sink = std::function<void(const QString &line)>;
    using Redaction = std::function<QString(const QString &entry)>;

    static constexpr int lineWidth = 90;
    // A debug log is capped in size; a body beyond this is cut and its remaining size noted.
    static constexpr qsizetype maxBodyChars = 4096;

    explicit TrafficLogger(Sink sink = {}, Redaction redaction = {});  // default sink: debugLog

    void onRequest(HttpRequest &request) override;
    void onResponse(const HttpResponse &response) override;
    void onError(const HttpFault &fault) override;

    // Splits a text into lines of at most lineWidth characters.
    static QStringList wrap(const QString &text);

private:
    QString redacted(const QString &entry) const;
    void write(const QString &text) const;
    void writeBody(const QString &body) const;  // "body: " and the body, cut at maxBodyChars

    Sink m_sink;
    Redaction m_redaction;
};
