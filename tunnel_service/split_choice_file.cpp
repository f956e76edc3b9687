/*
 * Turns the map of users' choices into one JSON object and back: the key is the uid in decimal,
 * the value a mode and a list of app ids. save() writes the whole map each time, and load() takes
 * it back all or nothing, since one error text empties the result. Both go through the same mode
 * names, which also serve what clients send. The map itself stays with the caller.
 */
#include "split_choice_file.h"

#include "app_scope_name.h"
#include "safe_path.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
constexpr qint64 maxFileSize = 256 * 1024;
const QString modeKey = QStringLiteral("mode");
const QString appsKey = QStringLiteral("apps");
}  // namespace

QString SplitChoiceText::modeName(SplitChoice::Mode mode)
{
    switch (mode) {
    case SplitChoice::Mode::exclude:
        return QStringLiteral("exclude");
    case SplitChoice::Mode::only:
        return QStringLiteral("only");
    case SplitChoice::Mode::off:
        break;
    }
    return QStringLiteral("off");
}

// Searches through modeName(), so the match is exact: "Only" or an empty string gives none. A new
// mode must join this list too, or save() would write a name that load() then refuses.
std::optional<SplitChoice::Mode> SplitChoiceText::modeFrom(const QString &name)
{
    for (const auto mode : {SplitChoice::Mode::off, SplitChoice::Mode::exclude, SplitChoice::Mode::only})
        if (name == modeName(mode))
            return mode;
    return std::nullopt;
}

SplitChoiceFile::SplitChoiceFile(const QString &stateDir)
    : m_path(QDir(stateDir).filePath(QStringLiteral("split-tunnel.json")))
{
}

QMap<uid_t, SplitChoice> SplitChoiceFile::load(QString *problem) const
{
    QString why;
    QMap<uid_t, SplitChoice> choices;
    const SafePath::Opening opening = SafePath::openOwn(m_path);
    QByteArray bytes;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;
    // No file and no problem text means that nothing was saved yet: an empty map, and no error.
    if (!opening.file)
        why = opening.problem;  // empty: none yet
    else if (QFile::permissions(m_path) & others)
        why = QStringLiteral("%1 is open to others").arg(m_path);
    else if (!opening.file->readAll(&bytes, maxFileSize))
        why = QStringLiteral("cannot read %1").arg(m_path);
    QJsonParseError parsing{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsing);
    // Without a file the empty bytes fail to parse as well; testing opening.file keeps that from
    // being reported as damage.
    if (why.isEmpty() && opening.file && (parsing.error != QJsonParseError::NoError || !document.isObject()))
        why = QStringLiteral("%1 is not what the service writes").arg(m_path);
    const QJsonObject object = document.object();
    for (auto it = object.begin(); why.isEmpty() && it != object.end(); ++it) {
        bool number = false;
        const uint uid = it.key().toUInt(&number);
        const QJsonObject entry = it.value().toObject();
        const std::optional<SplitChoice::Mode> mode = SplitChoiceText::modeFrom(entry.value(modeKey).toString());
        const QJsonArray apps = entry.value(appsKey).toArray();
        // The size is tested before inserting, so 64 users load and a 65th entry rejects the whole
        // file. A value that is no object has an empty mode name and is refused here too.
        if (!number || !mode || apps.size() > maxApps || choices.size() >= maxUsers) {
            why = QStringLiteral("%1 holds an entry the service would not have written").arg(m_path);
            break;
        }
        SplitChoice choice{*mode, {}};
        for (const QJsonValue &app : apps) {
            // The loop runs on after a bad id, but `why` then ends the outer loop, and the clear()
            // below drops this entry with the rest.
            if (!AppScopeName::isAppId(app.toString()))
                why = QStringLiteral("%1 names an app id the service would not take").arg(m_path);
            choice.apps << app.toString();
        }
        choices.insert(uid_t(uid), choice);
    }
    if (!why.isEmpty())
        choices.clear();
    if (problem)
        *problem = why;
    return choices;
}

QString SplitChoiceFile::save(const QMap<uid_t, SplitChoice> &choices) const
{
    QJsonObject object;
    for (auto it = choices.begin(); it != choices.end(); ++it)
        if (it->mode != SplitChoice::Mode::off)
            object.insert(QString::number(it.key()),
                          QJsonObject{{modeKey, SplitChoiceText::modeName(it->mode)},
                                      {appsKey, QJsonArray::fromStringList(it->apps)}});
    // QSaveFile writes to a temporary file and renames it in commit(), so a failure leaves the
    // former choices in place. The permissions are set before the first byte is written.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
    // A failed write needs no test here: commit() then returns false.
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
    return {};
}
