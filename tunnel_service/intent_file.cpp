/*
 * Keeps the service's enforcement intent as one small JSON object, so that a restart can pick it
 * up again. Saving replaces the whole file in one rename; loading yields the stored intent, the
 * defaults when there is no file, or the defaults with the tunnel wanted when anything is
 * doubtful. Both directions share the key names below, and only the path is held between calls.
 */
#include "intent_file.h"

#include "safe_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString wantedKey = QStringLiteral("tunnelWanted");
const QString localKey = QStringLiteral("allowLocalNetwork");
const QString blockKey = QStringLiteral("blockWithoutTunnel");
const QString endpointsKey = QStringLiteral("endpoints");
const QString markKey = QStringLiteral("mark");
constexpr int maxEndpoints = 16;
constexpr qint64 maxFileSize = 4096;
}  // namespace

IntentFile::IntentFile(QString stateDir)
    : m_path(QDir(stateDir).filePath(QStringLiteral("intent.json")))
{
}

Intent IntentFile::load() const
{
    Intent intent;
    // Not through a link, from a FIFO or from a file of another owner: those count as doubt.
    const SafePath::Opening opening = SafePath::openOwn(m_path);
    if (!opening.file && opening.problem.isEmpty())
        return intent;  // a fresh install
    // Copied while the intent still holds only defaults, so nothing parsed before a bad entry
    // slips into it: a file whose third endpoint is broken gives tunnelWanted true and an empty
    // endpoint list.
    Intent doubtful = intent;
    doubtful.tunnelWanted = true;
    QByteArray bytes;
    if (!opening.file || !opening.file->readAll(&bytes, maxFileSize))
        return doubtful;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject object = document.object();
    // The wanted flag must be a JSON boolean: a missing key, 1 or the text "true" counts as doubt,
    // while the other two flags just keep their defaults.
    if (!document.isObject() || !object.value(wantedKey).isBool())
        return doubtful;
    intent.tunnelWanted = object.value(wantedKey).toBool();
    intent.allowLocalNetwork = object.value(localKey).toBool(intent.allowLocalNetwork);
    intent.blockWithoutTunnel = object.value(blockKey).toBool(intent.blockWithoutTunnel);
    intent.mark = quint32(object.value(markKey).toInteger());
    for (const QJsonValue &value : object.value(endpointsKey).toArray()) {
        const QJsonObject endpoint = value.toObject();
        const QHostAddress address(endpoint.value(QStringLiteral("address")).toString());
        // A port that is missing or not a whole number becomes 0 and is refused below. The range
        // is tested before the narrowing to 16 bits, where 70000 would turn into 4464.
        const qint64 port = endpoint.value(QStringLiteral("port")).toInteger();
        if (address.isNull() || port <= 0 || port > 65535 || intent.endpoints.size() >= maxEndpoints)
            return doubtful;
        intent.endpoints << FirewallEndpoint{address, quint16(port)};
    }
    return intent;
}

QString IntentFile::save(const Intent &intent) const
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
    QJsonArray endpoints;
    for (const FirewallEndpoint &endpoint : intent.endpoints)
        endpoints << QJsonObject{{QStringLiteral("address"), endpoint.address.toString()},
                                 {QStringLiteral("port"), endpoint.port}};
    const QJsonObject object{{wantedKey, intent.tunnelWanted},
                             {localKey, intent.allowLocalNetwork},
                             {blockKey, intent.blockWithoutTunnel},
                             {endpointsKey, endpoints},
                             {markKey, qint64(intent.mark)}};
    // A failed write needs no check here: QSaveFile remembers it, and commit() then fails and
    // leaves the old file in place.
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
    // QSaveFile synced the new file's data before renaming it over the old one; the rename
    // itself survives a power cut only once the folder is synced too, else the old intent
    // comes back at boot.
    const int folder = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

// The next load() then finds no file and returns the defaults, with no tunnel wanted.
void IntentFile::remove() const
{
    QFile::remove(m_path);
}
