/*
 * Keeps the user's own WireGuard servers in the preference store as a list of JSON texts, one per
 * server. Nothing is cached: lookups parse the stored list again, and import, rename and remove
 * read the whole list, change the copy and write it back through store(), which also announces the
 * change.
 */
#include "own_servers.h"

#include "server_entries.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "wg_quick_config.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUuid>

namespace {
QString serialised(const OwnServer &server)
{
    const QJsonObject object{{QStringLiteral("id"), server.id},
                             {QStringLiteral("name"), server.name},
                             {QStringLiteral("config"), server.config}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object gives an empty object and so empty fields, which the check below
// turns into nullopt. A missing name is accepted; a missing id or configuration is not.
std::optional<OwnServer> parsed(const QString &text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    OwnServer server{object.value(QStringLiteral("id")).toString(), object.value(QStringLiteral("name")).toString(),
                     object.value(QStringLiteral("config")).toString()};
    if (server.id.isEmpty() || server.config.isEmpty())
        return std::nullopt;
    return server;
}

// One line, no control characters, bounded: it is shown and used as a label.
QString cleanName(const QString &name)
{
    QString clean;
    for (const QChar c : name.simplified())
        clean += c.isPrint() ? c : u' ';
    // Simplified a second time because replaced characters can leave double or outer spaces: "a",
    // a control character, " b" becomes "a  b" in the loop and "a b" here.
    return clean.simplified().left(OwnServers::maxNameLength);
}
}  // namespace

OwnServers::OwnServers(PreferenceStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store ? store : PreferenceStore::instance())
{
}

QList<OwnServer> OwnServers::servers() const
{
    QList<OwnServer> servers;
    for (const QString &text : m_store->readList(PrefKey::ownServers)) {
        // An unreadable entry is skipped, not reported. Changes write back what this method
        // returned, so such an entry is gone after the next one.
        if (auto server = parsed(text))
            servers << *server;
    }
    return servers;
}

std::optional<OwnServer> OwnServers::find(const QString &id) const
{
    for (const OwnServer &server : servers()) {
        if (server.id == id)
            return server;
    }
    return std::nullopt;
}

std::optional<OwnServer> OwnServers::forEntry(const QString &entry) const
{
    const ServerEntry named(entry);
    return named.isOwn() ? find(named.ownId()) : std::nullopt;
}

OwnServers::Imported OwnServers::importConfiguration(const QByteArray &bytes, const QString &fileName)
{
    if (bytes.size() > maxFileBytes)
        return {std::nullopt, QStringLiteral("own_server_too_large"), {}};
    // Stateless makes a sequence cut off at the end of the bytes an error instead of a remainder
    // held for a next chunk. The decoding runs on conversion to QString, so hasError() must be
    // asked after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar(0)))
        return {std::nullopt, QStringLiteral("own_server_not_text"), {}};
    const WgQuickParseResult result = parseWgQuickConfig(text);
    if (!result.config)
        return {std::nullopt, QStringLiteral("own_server_invalid"), result.error};

    // Only the last suffix goes: "office.nl.conf" gives "office.nl". A file called ".conf" gives
    // an empty name and takes the fallback.
    QString name = cleanName(QFileInfo(fileName).completeBaseName());
    if (name.isEmpty())
        name = QStringLiteral("WireGuard");
    // The text is kept as it was read, not rebuilt from the parse result. The fresh id means that
    // importing the same file twice gives two servers.
    const OwnServer server{QUuid::createUuid().toString(QUuid::WithoutBraces), name, text};
    QList<OwnServer> all = servers();
    all << server;
    store(all);
    return {server, {}, {}};
}

OwnServers::Imported OwnServers::importFile(const QString &path)
{
    // A pipe or a device would hold the reading thread (the window's) until someone writes.
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        return {std::nullopt, QStringLiteral("own_server_unreadable"), QStringLiteral("not a regular file")};
    // A path that does not exist passes the check above and fails here, so the user gets the
    // system's own error text.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("own_server_unreadable"), file.errorString()};
    // One byte more than allowed tells a file that is too large without reading it all.
    return importConfiguration(file.read(maxFileBytes + 1), QFileInfo(path).fileName());
}

bool OwnServers::rename(const QString &id, const QString &name)
{
    const QString clean = cleanName(name);
    QList<OwnServer> all = servers();
    for (OwnServer &server : all) {
        // A name that is blank after cleaning is rejected with the same false as an unknown id,
        // and the old name stays.
        if (server.id == id && !clean.isEmpty()) {
            server.name = clean;
            store(all);
            return true;
        }
    }
    return false;
}

bool OwnServers::remove(const QString &id)
{
    QList<OwnServer> all = servers();
    const auto removed = all.removeIf([&](const OwnServer &server) { return server.id == id; });
    // With no match, nothing is written and changed() is not emitted.
    if (removed == 0)
        return false;
    store(all);
    return true;
}

void OwnServers::store(const QList<OwnServer> &servers)
{
    QStringList texts;
    for (const OwnServer &server : servers)
        texts << serialised(server);
    m_store->writeList(PrefKey::ownServers, texts);
    // Emitted after the write, so a listener that calls servers() again reads the new list.
    emit changed();
}
