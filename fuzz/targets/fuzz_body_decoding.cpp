// Every response body passes the HTTP pipeline's decoding. Input: the Content-Type header,
// a newline, the body. A JSON type gives a JSON value exactly when the body is one JSON
// text (and that value writes back to a body that decodes the same), an error otherwise;
// any other type gives the body as text, nothing lost but malformed UTF-8.
#include "fuzz_support.h"
#include "http/body_decoding.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace BodyDecoding;

namespace {

QByteArray written(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray("application/json") : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);

    FUZZ_CHECK(isLargeJson(body) == (QString::fromUtf8(body).size() >= backgroundJsonChars));
    const Decoded decoded = decode(body, contentType);
    if (!isJsonContentType(contentType)) {
        FUZZ_CHECK(decoded.value.isText() && decoded.error.isEmpty());
        FUZZ_CHECK(decoded.value.text() == QString::fromUtf8(body));
        return 0;
    }
    if (body.size() < 2) {
        FUZZ_CHECK(decoded.value.isNothing() && decoded.error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(decoded.value.isJson() == decoded.error.isEmpty());
    FUZZ_CHECK(!decoded.value.isText());
    if (!decoded.value.isJson())
        return 0;
    const QJsonValue value = decoded.value.json();
    FUZZ_CHECK(!value.isUndefined());
    const QByteArray again = written(value);
    if (again.size() >= 2) {
        const Decoded redecoded = decode(again, contentType);
        FUZZ_CHECK(redecoded.error.isEmpty() && redecoded.value.json() == value);
    }
    return 0;
}
