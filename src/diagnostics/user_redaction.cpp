/*
 * Gathers what the preference store, the app settings and the environment know about the current
 * user into a Redactor. Each call reads those sources again, so a Redactor already built keeps the
 * values of its own moment. Traffic entries go through the same builder, with unnumbered
 * addresses.
 */
#include "user_redaction.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "base/app_settings.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"

Redactor redactorForThisUser(Redactor::Addresses addresses)
{
    Redactor redactor(addresses);
    const auto *store = PreferenceStore::instance();
    redactor.addKnown(store->readText(PrefKey::token), QStringLiteral("token"));
    redactor.addName(store->readText(PrefKey::username), QStringLiteral("user name"));
    const QString mailbox = store->readText(PrefKey::emailUsername);
    // Without a mailbox the joined value would be just "@" and the suffix, which would also match
    // the domain part of other people's addresses.
    if (!mailbox.isEmpty())
        redactor.addKnown(mailbox + u'@' + store->readText(PrefKey::emailSuffix), QStringLiteral("e-mail"));
    redactor.addName(mailbox, QStringLiteral("mailbox"));
    for (const QString &key : store->readList(PrefKey::aesKeyList))
        redactor.addKnown(key, QStringLiteral("chat key"));
    redactor.addKnown(AppSettings::instance().value(AppSettings::Key::CipherKey), QStringLiteral("cipher key"));
    // The user's own servers: where they are is the user's business.
    static const QRegularExpression endpoint(QStringLiteral("^\\s*Endpoint\\s*=\\s*(\\[[^\\]]+\\]|[^\\s:]+)"),
                                             QRegularExpression::MultilineOption
                                                 | QRegularExpression::CaseInsensitiveOption);
    for (const QString &entry : store->readList(PrefKey::ownServers)) {
        const QString config
            = QJsonDocument::fromJson(entry.toUtf8()).object().value(QStringLiteral("config")).toString();
        // An entry may hold several Endpoint lines, and each adds its host without the port:
        // "Endpoint = vpn.example.org:51820" adds "vpn.example.org". An entry that is not a JSON
        // object gives an empty config and adds nothing.
        for (auto it = endpoint.globalMatch(config); it.hasNext();)
            redactor.addKnown(it.next().captured(1), QStringLiteral("own server"));
    }
    // LOGNAME counts only when USER is unset; a USER set to nothing stays empty.
    redactor.addUser(QDir::homePath(), qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME")));
    return redactor;
}

QString redactTrafficEntry(const QString &entry)
{
    // Made afresh for each entry: the store's values change as the user signs in and out.
    return redactorForThisUser(Redactor::Addresses::unnumbered).redact(entry);
}
