/*
 * Writes requests, responses and faults to a sink as text lines, with credentials masked. The
 * three hooks compose the entries, and the helpers above them pick a body's form from its content
 * type, its size and whatever is already decoded. Masking works on names and values while they are
 * still separate; the finished text is then redacted, cut if it is a body, and wrapped, in that
 * order. The request is only read, so what is sent stays unmasked.
 */
#include "http/traffic_logger.h"

#include "base/debug_log.h"
#include "http/body_decoding.h"
#include "http/credential_masking.h"
#include "http/form_encoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString compactJson(const QJsonValue &value)
{
    // QJsonDocument takes only an object or an array at the top, so other values need the detour
    // below.
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A bare value is written as the only element of an array, without the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For true the wrapped text is "[true]", 6 bytes; taking 4 from position 1 leaves "true".
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Form fields as sent, with the mask written plainly instead of percent-encoded.
QString maskedForm(const HttpParams &fields)
{
    // Names are checked before encoding. The fields password=x and user="a b" give
    // "password=***&user=a+b"; encoding the mask would turn each "*" into %2A.
    QStringList pairs;
    for (const auto &[name, value] : fields)
        pairs << QString::fromLatin1(FormEncoding::encode(name)) + u'='
                + (CredentialMasking::isCredentialName(name) ? QString::fromLatin1(CredentialMasking::mask)
                                                             : QString::fromLatin1(FormEncoding::encode(value)));
    return pairs.join(u'&');
}

QString capped(const QString &body)
{
    // Counts QString characters, not bytes. The note about the rest comes on top of the limit.
    if (body.size() <= TrafficLogger::maxBodyChars)
        return body;
    return body.left(TrafficLogger::maxBodyChars)
        + QStringLiteral("… (%1 more characters not logged)").arg(body.size() - TrafficLogger::maxBodyChars);
}

// Bodies beyond this are not logged: masking and writing them would hold up the user
// interface for far longer than the few kilobytes the log keeps are worth.
constexpr qsizetype largestLoggedBodyBytes = 64 * 1024;

QString tooLargeToLog(qsizetype bytes)
{
    return QStringLiteral("(%1 bytes, too large to log)").arg(bytes);
}

// A body in its logged form: JSON compact and masked, form fields masked, else the text.
QString shownBody(const QByteArray &body, const QByteArray &contentType)
{
    if (body.isEmpty())
        return QStringLiteral("(empty)");
    // Checked before decoding, so a large body costs no parsing. Exactly 65536 bytes are still
    // logged, 65537 are not.
    if (body.size() > largestLoggedBodyBytes)
        return tooLargeToLog(body.size());
    if (BodyDecoding::isJsonContentType(contentType)) {
        const auto decoded = BodyDecoding::decode(body, contentType);
        if (decoded.value.isJson())
            return compactJson(CredentialMasking::maskJson(decoded.value.json()));
    }
    if (BodyDecoding::isFormContentType(contentType))
        return maskedForm(FormEncoding::decodeParams(body));
    return QString::fromUtf8(body);
}

QString requestBody(const HttpRequest &request)
{
    const QByteArray contentType = request.headers.value("Content-Type");
    // Follows the way HttpClient encodes the fields, including that the last of two equal names
    // wins. A stage that changed only request.body would not show up here.
    if (!request.bodyFields.isEmpty() && BodyDecoding::isJsonContentType(contentType)) {
        QJsonObject object;
        for (const auto &[name, value] : CredentialMasking::maskParams(request.bodyFields))
            object.insert(name, value);
        return compactJson(object);
    }
    // Map bodies under any other content type go out form-encoded (see HttpClient).
    if (!request.bodyFields.isEmpty())
        return maskedForm(request.bodyFields);
    return shownBody(request.body, contentType);
}

QString responseBody(const HttpResponse &response)
{
    // The size is checked first even though the value is already decoded, since masking and
    // writing it would still take long. Below the limit that value is reused, which saves parsing
    // the body again.
    if (response.body.size() > largestLoggedBodyBytes)
        return tooLargeToLog(response.body.size());
    if (response.value.isJson())
        return compactJson(CredentialMasking::maskJson(response.value.json()));
    return shownBody(response.body, response.contentType);
}

QString target(const HttpRequest &request)
{
    return QString::fromLatin1(request.method) + u' ' + CredentialMasking::maskUrl(request.url);
}

QString sizeOnly(qsizetype bytes)
{
    return QStringLiteral("(not logged, %1 bytes)").arg(bytes);
}

}  // namespace

// An empty sink is replaced here, so the write methods call m_sink without a check. An empty
// redaction is kept, and redacted() then returns the entry unchanged.
TrafficLogger::TrafficLogger(Sink sink, Redaction redaction)
    : m_sink(sink ? std::move(sink) : Sink(debugLog))
    , m_redaction(std::move(redaction))
{
}

QStringList TrafficLogger::wrap(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        // The loop below runs zero times for an empty line, so without this blank lines would
        // vanish. A line one character longer than twice lineWidth gives three pieces.
        if (line.isEmpty())
            lines << line;
        for (qsizetype at = 0; at < line.size(); at += lineWidth)
            lines << line.mid(at, lineWidth);
    }
    return lines;
}

QString TrafficLogger::redacted(const QString &entry) const
{
    return m_redaction ? m_redaction(entry) : entry;
}

// Wrapped only once redacted: a value split over two lines would be seen by no redaction.
void TrafficLogger::write(const QString &text) const
{
    for (const QString &line : wrap(redacted(text)))
        m_sink(line);
}

// Cut, too, only once redacted.
void TrafficLogger::writeBody(const QString &body) const
{
    // The prefix is added after the cut, so it does not count towards the body limit, but it does
    // take up room in the first line.
    for (const QString &line : wrap(QStringLiteral("body: ") + capped(redacted(body))))
        m_sink(line);
}

// Called once per hop, so a redirected GET logs several requests before its one response or fault.
void TrafficLogger::onRequest(HttpRequest &request)
{
    write(QStringLiteral("request: ") + target(request));
    // Held in a variable because list() returns a reference into it, which must stay valid during
    // the loop.
    const HttpHeaders headers = CredentialMasking::maskHeaders(request.headers);
    for (const auto &[name, value] : headers.list())
        write(QStringLiteral("header: ") + QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromUtf8(value));
    if (request.method == "POST")
        writeBody(request.options.logBodies ? requestBody(request) : sizeOnly(request.body.size()));
}

void TrafficLogger::onResponse(const HttpResponse &response)
{
    write(QStringLiteral("response: %1 ").arg(response.status) + target(response.request));
    // The option set on the request covers the response's body as well.
    writeBody(response.request.options.logBodies ? responseBody(response) : sizeOnly(response.body.size()));
}

void TrafficLogger::onError(const HttpFault &fault)
{
    write(QStringLiteral("fault: %1 ").arg(fault.code) + target(fault.request) + QStringLiteral(": ")
          + CredentialMasking::maskUrlIn(fault.message, fault.request.url));
    // Unlike the other two hooks, this one writes no size when bodies are not to be logged; the
    // body line is left out.
    if (!fault.body.isEmpty() && fault.request.options.logBodies)
        writeBody(shownBody(fault.body, fault.contentType));
}
