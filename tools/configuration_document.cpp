/*
 * Checks the document in two passes and returns the first problem found. The outer object and its
 * members are tested first; the text in "website" is then parsed as JSON of its own. Unlisted
 * members are ignored.
 */
#include "configuration_document.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ConfigurationDocument {

namespace {

QString jsonProblem(const QJsonParseError &error)
{
    // The offset counts within the text just parsed, so for "website" it starts at that text, not
    // at the document.
    return QStringLiteral("%1 at character %2").arg(error.errorString()).arg(error.offset);
}

// An empty array passes, as the loop finds nothing to reject; an empty text fails to parse.
QString websiteProblem(const QString &websiteText)
{
    QJsonParseError error;
    const QJsonDocument website = QJsonDocument::fromJson(websiteText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("\"website\" is not JSON: ") + jsonProblem(error);
    if (!website.isArray())
        return QStringLiteral("\"website\" is not a JSON array");
    const QJsonArray entries = website.array();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Messages count from 1: a bad entries[0] is "entry 1".
        if (!entries[i].isObject())
            return QStringLiteral("\"website\" entry %1 is not an object").arg(i + 1);
        const QJsonObject entry = entries[i].toObject();
        for (const char *field : {"name", "desc", "url"})
            if (!entry.value(QLatin1String(field)).isString())
                return QStringLiteral("\"website\" entry %1 has no text \"%2\"").arg(i + 1).arg(QLatin1String(field));
    }
    return {};
}

}  // namespace

QString problem(const QByteArray &document)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON: ") + jsonProblem(error);
    if (!json.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject object = json.object();
    for (const char *member : {"versionCode", "versionName", "wg", "notifications", "website"}) {
        const QJsonValue value = object.value(QLatin1String(member));
        // An absent key gives Undefined, which isString() would also reject; testing it first
        // tells "missing" from a wrong type such as null.
        if (value.isUndefined())
            return QStringLiteral("the member \"%1\" is missing").arg(QLatin1String(member));
        if (!value.isString())
            return QStringLiteral("the member \"%1\" is not a text").arg(QLatin1String(member));
    }
    return websiteProblem(object.value(QLatin1String("website")).toString());
}

}  // namespace ConfigurationDocument
