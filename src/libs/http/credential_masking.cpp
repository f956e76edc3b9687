/*
 * Replaces credentials in headers, parameters, JSON values and URLs with a fixed mask, so that a
 * request can be shown without them. The functions for the different forms share
 * isCredentialName() as the test of what is secret, and each returns a masked copy, leaving its
 * input as it was.
 */
#include "http/credential_masking.h"

#include "http/form_encoding.h"

#include <QJsonArray>
#include <QJsonObject>

namespace CredentialMasking {

bool isCredentialName(const QString &name)
{
    // Entries must be in lower case, since the name is lowered before the comparison. The whole
    // name has to match, not a part of it.
    static const QStringList names{QStringLiteral("token"), QStringLiteral("vcode"), QStringLiteral("password"),
                                   QStringLiteral("newpassword"), QStringLiteral("captcha")};
    return names.contains(name.trimmed().toLower());
}

HttpHeaders maskHeaders(const HttpHeaders &headers)
{
    HttpHeaders masked;
    for (const auto &[name, value] : headers.list()) {
        // An empty value hides nothing: it is shown as it went (the token when signed out).
        const bool secret = isCredentialName(QString::fromLatin1(name)) && !value.isEmpty();
        masked.set(name, secret ? QByteArray(mask) : value);
    }
    return masked;
}

HttpParams maskParams(const HttpParams &params)
{
    HttpParams masked;
    for (const auto &[name, value] : params)
        masked.append({name, isCredentialName(name) ? QString::fromLatin1(mask) : value});
    return masked;
}

QJsonValue maskJson(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // A credential's value is replaced whole, even if it is an object or a list; other values
        // are searched to any depth. {"data":{"token":"abc","n":1}} loses "abc" and keeps 1.
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isCredentialName(it.key()) ? QJsonValue(QString::fromLatin1(mask)) : maskJson(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : value.toArray())
            array.append(maskJson(element));
        return array;
    }
    return value;
}

QString maskUrl(const QUrl &url)
{
    QUrl shown = url;
    // User info and fragment are dropped for good; the query is rebuilt below.
    shown.setUserInfo(QString());
    shown.setQuery(QString());
    shown.setFragment(QString());
    QString text = shown.toString(QUrl::FullyEncoded);
    if (!url.hasQuery())
        return text;
    // Pairs are rewritten one by one so that everything but the masked values stays as sent.
    QStringList pairs;
    for (const QString &pair : url.query(QUrl::FullyEncoded).split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString rawName = equals < 0 ? pair : pair.left(equals);
        // The name is decoded only for the test; the output keeps its raw spelling.
        const auto decoded = FormEncoding::decodeParams(rawName.toUtf8());
        const bool secret = !decoded.isEmpty() && isCredentialName(decoded.first().first);
        pairs << (secret ? rawName + u'=' + QString::fromLatin1(mask) : pair);
    }
    return text + u'?' + pairs.join(u'&');
}

QString maskUrlIn(const QString &text, const QUrl &url)
{
    QString masked = text;
    const QString replacement = maskUrl(url);
    // A text may quote the URL encoded, decoded or without its user info, so each spelling is
    // replaced. An empty spelling is skipped because it would match at every position.
    for (const QString &spelling : {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString(),
                                    url.toString(QUrl::RemoveUserInfo), url.toString(QUrl::PrettyDecoded)})
        if (!spelling.isEmpty())
            masked.replace(spelling, replacement);
    return masked;
}

}  // namespace CredentialMasking
