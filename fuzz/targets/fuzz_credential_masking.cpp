// The request log shows requests with their credentials masked. Input: a selector byte,
// then a JSON body, a URL, a form body or header lines. The masked form has the input's
// shape, every credential value replaced by the mask and every other value kept, and the
// user info of a URL gone; no credential of the input reaches the log.
#include "fuzz_support.h"
#include "http/credential_masking.h"
#include "http/form_encoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace CredentialMasking;

namespace {

const QString maskText = QString::fromLatin1(mask);

// The masked value has the original's shape with credential members masked.
void checkJson(const QJsonValue &original, const QJsonValue &masked)
{
    FUZZ_CHECK(original.type() == masked.type());
    if (original.isObject()) {
        const QJsonObject a = original.toObject();
        const QJsonObject b = masked.toObject();
        FUZZ_CHECK(a.keys() == b.keys());
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (isCredentialName(it.key()))
                FUZZ_CHECK(b.value(it.key()) == QJsonValue(maskText));
            else
                checkJson(it.value(), b.value(it.key()));
        }
    } else if (original.isArray()) {
        const QJsonArray a = original.toArray();
        const QJsonArray b = masked.toArray();
        FUZZ_CHECK(a.size() == b.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            checkJson(a[i], b[i]);
    } else {
        FUZZ_CHECK(original == masked);
    }
}

void checkUrl(const QString &text)
{
    const QUrl url(text);
    const QString shown = maskUrl(url);
    const QUrl shownUrl(shown);
    FUZZ_CHECK(shownUrl.userInfo().isEmpty());
    FUZZ_CHECK(!shownUrl.hasFragment());
    if (url.password().size() >= 4 && text.count(url.password()) == 1)
        FUZZ_CHECK(!shown.contains(url.password()));
    const HttpParams sent = FormEncoding::decodeParams(url.query(QUrl::FullyEncoded).toUtf8());
    const HttpParams logged = FormEncoding::decodeParams(shown.mid(shown.indexOf(u'?') + 1).toUtf8());
    if (url.hasQuery()) {
        FUZZ_CHECK(sent.size() == logged.size());
        for (qsizetype i = 0; i < sent.size(); ++i) {
            FUZZ_CHECK(sent[i].first == logged[i].first);
            FUZZ_CHECK(logged[i].second == (isCredentialName(sent[i].first) ? maskText : sent[i].second));
        }
    }
    // Qt's fault texts quote the URL in one of its spellings; the log masks each.
    const QString fault = QStringLiteral("Error transferring %1 - server replied: Bad Request").arg(url.toString());
    const QString loggedFault = maskUrlIn(fault, url);
    static const QString words = QStringLiteral("Error transferring  - server replied: Bad Request");
    for (const auto &[name, value] : sent)
        if (isCredentialName(name) && value.size() >= 4 && !shown.contains(value) && !words.contains(value))
            FUZZ_CHECK(!loggedFault.contains(value));
}

void checkForm(const QByteArray &body)
{
    const HttpParams params = FormEncoding::decodeParams(body);
    const HttpParams masked = maskParams(params);
    FUZZ_CHECK(params.size() == masked.size());
    for (qsizetype i = 0; i < params.size(); ++i) {
        FUZZ_CHECK(params[i].first == masked[i].first);
        FUZZ_CHECK(masked[i].second == (isCredentialName(params[i].first) ? maskText : params[i].second));
    }
}

void checkHeaders(const QByteArray &lines)
{
    HttpHeaders headers;
    for (const QByteArray &line : lines.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.set(line.left(colon), line.mid(colon + 1).trimmed());
    }
    const HttpHeaders masked = maskHeaders(headers);
    FUZZ_CHECK(masked.list().size() == headers.list().size());
    for (qsizetype i = 0; i < headers.list().size(); ++i) {
        const auto &[name, value] = headers.list()[i];
        FUZZ_CHECK(masked.list()[i].first == name);
        const bool secret = isCredentialName(QString::fromLatin1(name)) && !value.isEmpty();
        FUZZ_CHECK(masked.list()[i].second == (secret ? QByteArray(mask) : value));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = Fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        const QJsonDocument document = QJsonDocument::fromJson(input);
        const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        checkJson(value, maskJson(value));
        break;
    }
    case 1:
        checkUrl(QString::fromUtf8(input));
        break;
    case 2:
        checkForm(input);
        break;
    default:
        checkHeaders(input);
    }
    return 0;
}
