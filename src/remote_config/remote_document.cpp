/*
 * Turns the operators' JSON into a RemoteDocument and back, and judges whether a document may be
 * published. One table pairs each JSON name with its struct member and drives both reading and
 * writing, so parse and toJson share one order. Failures travel as texts, not exceptions: an empty
 * text means no problem, and publishingProblem looks at the website only after parse has
 * succeeded.
 */
#include "remote_document.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>

namespace {

using Member = std::optional<QString> RemoteDocument::*;

// The members in the order they are read and written.
constexpr std::array<std::pair<const char *, Member>, 5> members = {{
    {"versionCode", &RemoteDocument::versionCode},
    {"versionName", &RemoteDocument::versionName},
    {"wg", &RemoteDocument::wg},
    {"notifications", &RemoteDocument::notifications},
    {"website", &RemoteDocument::website},
}};

// Passes on the parser's message and position only, not the text around it, since that text may
// hold the private key.
QString jsonProblem(const QJsonParseError &error)
{
    return QStringLiteral("%1 at character %2").arg(error.errorString()).arg(error.offset);
}

QString websiteProblem(const QString &websiteText)
{
    QJsonParseError error;
    const QJsonDocument website = QJsonDocument::fromJson(websiteText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("\"website\" is not JSON: ") + jsonProblem(error);
    // An empty array passes: the loop below then has nothing to refuse.
    if (!website.isArray())
        return QStringLiteral("\"website\" is not a JSON array");
    const QJsonArray entries = website.array();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries[i].isObject())
            return QStringLiteral("\"website\" entry %1 is not an object").arg(i + 1);
        const QJsonObject entry = entries[i].toObject();
        // An absent field reads as undefined, so it fails the same test as a number or null; an
        // empty text passes.
        for (const char *field : {"name", "desc", "url"})
            if (!entry.value(QLatin1String(field)).isString())
                return QStringLiteral("\"website\" entry %1 has no text \"%2\"").arg(i + 1).arg(QLatin1String(field));
    }
    return {};
}

}  // namespace

RemoteDocument RemoteDocument::parse(const QByteArray &json)
{
    RemoteDocument document;
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        document.problem = QStringLiteral("not JSON: ") + jsonProblem(error);
        return document;
    }
    if (!parsed.isObject()) {
        document.problem = QStringLiteral("not a JSON object");
        return document;
    }
    const QJsonObject object = parsed.object();
    for (const auto &[name, member] : members) {
        // An absent name gives an undefined value, which separates "missing" from "not a text"; a
        // JSON null is present and so counts as the latter.
        const QJsonValue value = object.value(QLatin1String(name));
        if (!value.isString()) {
            document.problem = (value.isUndefined() ? QStringLiteral("the member \"%1\" is missing")
                                                    : QStringLiteral("the member \"%1\" is not a text"))
                                   .arg(QLatin1String(name));
            // With a bad "wg", for example, both version members stay set while notifications and
            // website stay empty.
            return document;
        }
        document.*member = value.toString();
    }
    return document;
}

QByteArray RemoteDocument::toJson() const
{
    // Written by hand: QJsonObject would sort the members.
    QByteArray json = "{";
    for (const auto &[name, member] : members) {
        if (!(this->*member))
            continue;
        // With only the opening brace written the size is 1, so the first member present gets no
        // comma, even when earlier ones were skipped.
        if (json.size() > 1)
            json += ',';
        // A one-member object leaves the escaping to Qt: {"wg":"a"} loses its first and last
        // character and becomes "wg":"a".
        const QByteArray pair
            = QJsonDocument(QJsonObject{{QLatin1String(name), *(this->*member)}}).toJson(QJsonDocument::Compact);
        json += pair.mid(1, pair.size() - 2);  // without the braces
    }
    return json + '}';
}

QString publishingProblem(const QByteArray &json)
{
    const RemoteDocument document = RemoteDocument::parse(json);
    if (!document.usable())
        return document.problem;
    // Dereferencing is valid here because parse leaves the problem empty only after setting all
    // five members.
    return websiteProblem(*document.website);
}
