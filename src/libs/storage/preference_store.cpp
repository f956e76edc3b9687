/*
 * Holds the program's preferences in memory and mirrors them to one file. Opening reads the file
 * on a worker thread, fetches the sealing key and only then decodes the bytes; until that is done,
 * changes are refused. Afterwards reads come straight from memory, while a change updates memory
 * at once and queues a write of the whole store, whose future tells whether it reached the disk.
 */
#include "storage/preference_store.h"

#include <QCoroFuture>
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

#include "base/debug_log.h"
#include "base/signal_wait.h"
#include "platform/seal_key_store.h"
#include "storage/preference_file.h"
#include <QCoreApplication>
#include <QPointer>

namespace {
// A missing, an unreadable and an empty file all give empty bytes, which open() takes as nothing
// stored yet.
QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set while the temporary file is still empty, so the contents are not written under wider
    // permissions first.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // commit() flushes to disk before it renames the temporary file over the old one.
    return file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

PreferenceStore::PreferenceStore(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    // With a single thread the writes run in the order they were queued, so an older snapshot
    // cannot land on top of a newer one.
    m_writer.setMaxThreadCount(1);
}

PreferenceStore::~PreferenceStore()
{
    waitForWrites();
}

PreferenceStore *PreferenceStore::instance()
{
    // The application object owns the store. The QPointer turns null when the store is deleted, so
    // no dangling pointer is returned.
    static QPointer<PreferenceStore> store;
    if (!store)
        store = new PreferenceStore(defaultFilePath(), QCoreApplication::instance());
    return store;
}

QString PreferenceStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.json");
}

QCoro::Task<> PreferenceStore::open()
{
    if (m_state == State::Open)
        co_return;
    // A second caller during opening waits for the first one's signal instead of reading the file
    // again.
    if (m_state == State::Opening) {
        SignalWait opened(this, &PreferenceStore::opened);
        co_await opened;
        co_return;
    }
    m_state = State::Opening;

    // Awaited values are bound to names first: g++ 12 mishandles temporaries that hold
    // resources inside a co_await expression (it destroys them twice).
    QFuture<QByteArray> reading = QtConcurrent::run(readWholeFile, m_filePath);
    const QByteArray bytes = co_await reading;
    const std::unique_ptr<SealKeyStore> keystore = SealKeyStore::create();
    QCoro::Task<std::optional<QByteArray>> fetchingKey = keystore->loadOrCreate();
    const std::optional<QByteArray> sealKey = co_await std::move(fetchingKey);
    m_sealKey = sealKey.value_or(QByteArray());
    if (!bytes.isEmpty() && !load(bytes)) {
        m_values.clear();
        m_unopenedSealed.clear();
    }
    if (m_sealKey.isEmpty())
        emit keystoreUnavailable();

    // Set before the signal, so whoever it wakes can already write.
    m_state = State::Open;
    emit opened();
}

bool PreferenceStore::load(const QByteArray &bytes)
{
    PreferenceFile::Reading reading = PreferenceFile::read(bytes, m_sealKey);
    if (!reading.contents) {
        setAside(reading.problem);
        return false;
    }
    m_values.insert(reading.contents->values);
    m_unopenedSealed.insert(reading.contents->unopenedSealed);
    return true;
}

void PreferenceStore::setAside(const QString &reason)
{
    const QString aside = m_filePath + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // Moves the file out of the way, as the next change would otherwise replace it.
    const bool moved = QFile::rename(m_filePath, aside);
    debugLog(QStringLiteral("preference store: ") + reason + QStringLiteral("; ")
             + (moved ? QStringLiteral("kept aside as ") + aside : QStringLiteral("could not keep it aside"))
             + QStringLiteral("; starting with defaults"));
}

QString PreferenceStore::readText(const QString &key) const
{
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

bool PreferenceStore::readFlag(const QString &key, bool fallback) const
{
    const QString text = readText(key);
    // The fallback serves only a missing or empty value. Any other text than "true" is false, so
    // "1" reads as false even with a fallback of true.
    return text.isEmpty() ? fallback : text == QLatin1String("true");
}

QFuture<bool> PreferenceStore::writeFlag(const QString &key, bool value)
{
    return writeText(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QFuture<bool> PreferenceStore::change(const QString &key, std::optional<QJsonValue> value)
{
    // A snapshot taken before the file is loaded would lack its values and overwrite them.
    if (m_state != State::Open)
        return QtFuture::makeReadyFuture(false);
    // Memory keeps the new value even if the write fails; the next successful write carries it
    // along, since each one holds everything.
    if (value)
        m_values.insert(key, *value);
    else
        m_values.remove(key);
    // The value written now replaces whatever sealed copy an earlier run left behind.
    m_unopenedSealed.remove(key);

    // The worker gets its own copies, so later changes to the members cannot race with it.
    const QString path = m_filePath;
    const QByteArray bytes = snapshot();
    return QtConcurrent::run(&m_writer, [path, bytes] { return writeWholeFile(path, bytes); });
}

QByteArray PreferenceStore::snapshot() const
{
    return PreferenceFile::write({m_values, m_unopenedSealed}, m_sealKey);
}

void PreferenceStore::waitForWrites()
{
    m_writer.waitForDone();
}
