#include "http/body_decoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace BodyDecoding {
namespace {

QByteArray mediaType(const QByteArray &contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

Decoded parseJson(const QByteArray &body)
{
    // QJsonDocument reads only objects and arrays; a bare value ("ok", 3, true) is read
    // as the single element of an array around it.
    const QByteArray trimmed = body.trimmed();
    const bool container = trimmed.startsWith('{') || trimmed.startsWith('[');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(container ? body : '[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError) {
        const int offset = container ? error.offset : qMax(0, error.offset - 1);
        return {
            {},
            QStringLiteral("The response is not valid JSON: %1 at character %2").arg(error.errorString()).arg(offset)};
    }
    if (document.isObject())
        return {HttpValue::fromJson(document.object()), {}};
    const QJsonArray array = document.array();
    if (!container) {
        if (array.size() != 1)
            return {{}, QStringLiteral("The response is not valid JSON: more than one value")};
        return {HttpValue::fromJson(array.first()), {}};
    }
    return {HttpValue::fromJson(array), {}};
}

}  // namespace

bool isJsonContentType(const QByteArray &contentType)
{
    const QByteArray type = mediaType(contentType);
    return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

bool isFormContentType(const QByteArray &contentType)
{
    return mediaType(contentType) == "application/x-www-form-urlencoded";
}

bool isLargeJson(const QByteArray &body)
{
    // UTF-8 needs at most three bytes per UTF-16 character, and never fewer bytes than
    // characters: only bodies between the two bounds need counting.
    if (body.size() < backgroundJsonChars)
        return false;
    if (body.size() >= 3 * backgroundJsonChars)
        return true;
    return QString::fromUtf8(body).size() >= backgroundJsonChars;
}

Decoded decode(const QByteArray &body, const QByteArray &contentType)
{
    if (!isJsonContentType(contentType))
        return {HttpValue::fromText(QString::fromUtf8(body)), {}};
    if (body.size() < 2)
        return {HttpValue(), {}};
    return parseJson(body);
}

}  // namespace BodyDecoding
