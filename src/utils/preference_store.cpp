/*
 * Keeps preferences in memory and mirrors them to one JSON file, with credentials sealed under a
 * key from the keystore. open() must finish first: it reads the file and the key, and load() fills
 * the maps. After that, reads come from memory, while each change updates memory and queues a
 * rewrite of the whole file on a single worker thread. The file has a plain and a sealed section,
 * and PrefKey::isCredential() decides where a value belongs.
 */
#include "preference_store.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include "credential_sealer.h"
#include "debug_log.h"
#include "preference_keys.h"
#include "seal_key_store.h"
#include <QCoreApplication>
#include <QPointer>

namespace {
constexpr int fileFormat = 1;

// Runs on a worker thread. A missing and an unreadable file both give empty bytes, which open()
// takes as nothing to load.
QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file as a whole, so a failure midway leaves the old content in place. Returns false
// if any step fails.
bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the content is written, so the data is not readable by other users in the
    // meantime.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // commit() flushes to disk before it renames the temporary file over the old one.
    return file.write(bytes) == bytes.size() && file.commit();
}

// A JSON document needs an array or object at its top, so the value is wrapped: "abc" is sealed as
// ["abc"] and a list as [["a","b"]].
QByteArray encodeForSealing(const QJsonValue &value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

// Undoes encodeForSealing(); anything but an array of exactly one element is refused.
std::optional<QJsonValue> decodeUnsealed(const QByteArray &plain)
{
    const QJsonDocument document = QJsonDocument::fromJson(plain);
    if (!document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// The store holds texts and lists of texts, nothing else. An empty list passes.
bool isStoredValue(const QJsonValue &value)
{
    if (value.isString())
        return true;
    if (!value.isArray())
        return false;
    const QJsonArray items = value.toArray();
    return std::all_of(items.begin(), items.end(), [](const QJsonValue &item) { return item.isString(); });
}
}  // namespace

PreferenceStore::PreferenceStore(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    // One thread makes the queued writes run in the order of the changes; with two, an older
    // snapshot could land last and undo a newer one.
    m_writer.setMaxThreadCount(1);
}

PreferenceStore::~PreferenceStore()
{
    waitForWrites();
}

PreferenceStore *PreferenceStore::instance()
{
    // The pointer clears itself when the application object deletes the store, so no dangling
    // address is returned.
    static QPointer<PreferenceStore> store;
    if (!store)
        store = new PreferenceStore(defaultFilePath(), QCoreApplication::instance());
    return store;
}

QString PreferenceStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.json");
}

// Can be called repeatedly. The first call does the work, calls during it wait for the opened
// signal, and later ones return at once.
QCoro::Task<> PreferenceStore::open()
{
    if (m_state == State::Open)
        co_return;
    if (m_state == State::Opening) {
        co_await qCoro(this, &PreferenceStore::opened);
        co_return;
    }
    // Set before the first co_await, where control goes back to the event loop and a second caller
    // may enter.
    m_state = State::Opening;

    // Awaited values are bound to names first: g++ 12 mishandles temporaries that hold
    // resources inside a co_await expression (it destroys them twice).
    QFuture<QByteArray> reading = QtConcurrent::run(readWholeFile, m_filePath);
    const QByteArray bytes = co_await reading;
    SealKeyStore keystore;
    QCoro::Task<std::optional<QByteArray>> fetchingKey = keystore.loadOrCreate();
    const std::optional<QByteArray> sealKey = co_await std::move(fetchingKey);
    // An empty key stands for "no keystore" in load() and snapshot().
    m_sealKey = sealKey.value_or(QByteArray());
    if (!bytes.isEmpty() && !load(bytes)) {
        // load() may have stored some entries before it met a bad one; they are dropped so the run
        // starts from defaults and not from a partial mix.
        m_values.clear();
        m_unopenedSealed.clear();
    }
    if (m_sealKey.isEmpty())
        emit keystoreUnavailable();

    // The state changes before the signal, so that whoever it wakes can write at once.
    m_state = State::Open;
    emit opened();
}

bool PreferenceStore::load(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject root = document.object();
    // A missing format number reads as 0 and is refused like a wrong one.
    if (error.error != QJsonParseError::NoError || root.value(u"format").toInt() != fileFormat) {
        setAside(QStringLiteral("it is not a store file"));
        return false;
    }
    const QJsonObject values = root.value(u"values").toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // A credential found in the plain section is ignored, and the next write leaves it out of
        // the file. Values of other types are skipped without rejecting the file.
        if (!PrefKey::isCredential(it.key()) && isStoredValue(it.value()))
            m_values.insert(it.key(), it.value());
    }
    const QJsonObject sealed = root.value(u"sealed").toObject();
    for (auto it = sealed.begin(); it != sealed.end(); ++it) {
        // Without the key the sealed entries are carried along untouched, so that snapshot() can
        // write them back and a later run with the key can open them.
        if (m_sealKey.isEmpty()) {
            m_unopenedSealed.insert(it.key(), it.value());
            continue;
        }
        const auto blob = QByteArray::fromBase64Encoding(it.value().toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        const auto plain = blob ? CredentialSealer::unseal(m_sealKey, it.key(), *blob) : std::nullopt;
        const auto value = plain ? decodeUnsealed(*plain) : std::nullopt;
        // Base64, unsealing and decoding each pass an empty result on, so this one test catches a
        // failure at any stage. A single bad entry sets the whole file aside.
        if (!value || !isStoredValue(*value)) {
            setAside(QStringLiteral("its protected values cannot be opened with this user's key"));
            return false;
        }
        m_values.insert(it.key(), *value);
    }
    return true;
}

void PreferenceStore::setAside(const QString &reason)
{
    // The UTC time in the name keeps files set aside at different times apart.
    const QString aside = m_filePath + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const bool moved = QFile::rename(m_filePath, aside);
    debugLog(QStringLiteral("preference store: ") + reason + QStringLiteral("; ")
             + (moved ? QStringLiteral("kept aside as ") + aside : QStringLiteral("could not keep it aside"))
             + QStringLiteral("; starting with defaults"));
}

QString PreferenceStore::readText(const QString &key) const
{
    // A missing key, or one that holds a list, reads as an empty text.
    return m_values.value(key).toString();
}

QStringList PreferenceStore::readList(const QString &key) const
{
    QStringList list;
    for (const QJsonValue &item : m_values.value(key).toArray())
        list << item.toString();
    return list;
}

QFuture<bool> PreferenceStore::writeText(const QString &key, const QString &text)
{
    return change(key, QJsonValue(text));
}

QFuture<bool> PreferenceStore::writeList(const QString &key, const QStringList &list)
{
    return change(key, QJsonValue(QJsonArray::fromStringList(list)));
}

QFuture<bool> PreferenceStore::remove(const QString &key)
{
    return change(key, std::nullopt);
}

// Before the store is open this refuses with false and changes nothing. Afterwards memory changes
// at once and the future reports on the disk write alone, so a false there leaves the new value in
// memory.
QFuture<bool> PreferenceStore::change(const QString &key, std::optional<QJsonValue> value)
{
    if (m_state != State::Open)
        return QtFuture::makeReadyFuture(false);
    if (value)
        m_values.insert(key, *value);
    else
        m_values.remove(key);
    // The value written now replaces whatever sealed copy an earlier run left behind.
    m_unopenedSealed.remove(key);

    const QString path = m_filePath;
    // Taken on the calling thread, and the task captures copies, so the worker does not touch the
    // maps while they change.
    const QByteArray bytes = snapshot();
    return QtConcurrent::run(&m_writer, [path, bytes] { return writeWholeFile(path, bytes); });
}

// Builds the complete file content from memory. Sealed entries that could not be opened go in
// first, as they were read; change() removes an entry from that map once its key is written or
// removed.
QByteArray PreferenceStore::snapshot() const
{
    QJsonObject values;
    QJsonObject sealed;
    for (auto it = m_unopenedSealed.begin(); it != m_unopenedSealed.end(); ++it)
        sealed.insert(it.key(), it.value());
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        if (!PrefKey::isCredential(it.key())) {
            values.insert(it.key(), it.value());
            continue;
        }
        if (m_sealKey.isEmpty())
            continue;  // kept for this run only, never written in the clear
        if (const auto blob = CredentialSealer::seal(m_sealKey, it.key(), encodeForSealing(it.value())))
            sealed.insert(it.key(), QString::fromLatin1(blob->toBase64()));
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), fileFormat},
                                     {QStringLiteral("values"), values},
                                     {QStringLiteral("sealed"), sealed}})
        .toJson(QJsonDocument::Compact);
}

// Blocks the calling thread until the queued writes are done. The destructor relies on it so that
// the last changes reach the disk before the store goes.
void PreferenceStore::waitForWrites()
{
    m_writer.waitForDone();
}
