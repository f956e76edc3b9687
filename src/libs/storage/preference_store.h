#pragma once
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QThreadPool>
#include <optional>

// The program's persistent key-value store: texts and lists of texts, one file per user
// in the application-data folder. Opened once; reads come from memory; every write changes
// memory at once and is then persisted off the UI thread, in call order, atomically
// (a temporary file, flushed, then renamed over the old one). Credentials are sealed with
// a key from the OS keystore; without a keystore they live only in memory for the run.
class PreferenceStore : public QObject
{
    Q_OBJECT

public:
    explicit PreferenceStore(QString filePath = defaultFilePath(), QObject *parent = nullptr);
    ~PreferenceStore() override;
    static PreferenceStore *instance();
    static QString defaultFilePath();

    // Loads the store; later and concurrent calls share the first opening.
    QCoro::Task<> open();
    bool isOpen() const { return m_state == State::Open; }
    // False when no keystore was reachable: credentials are then kept for this run only.
    bool credentialsPersist() const { return !m_sealKey.isEmpty(); }

    QString readText(const QString &key) const;
    QStringList readList(const QString &key) const;  // a copy
    // Each completes with true once the change is on disk; memory changes at once.
    QFuture<bool> writeText(const QString &key, const QString &text);
    QFuture<bool> writeList(const QString &key, const QStringList &list);
    QFuture<bool> remove(const QString &key);
    // A switch stored as "true" / "false"; `fallback` while the user has not chosen.
    bool readFlag(const QString &key, bool fallback) const;
    QFuture<bool> writeFlag(const QString &key, bool value);

    // Waits until every write so far is on disk (for shutdown and tests).
    void waitForWrites();

signals:
    void opened();
    // Emitted once, during opening, when credentials cannot be kept beyond this run.
    void keystoreUnavailable();

private:
    enum class State { Closed, Opening, Open };

    QFuture<bool> change(const QString &key, std::optional<QJsonValue> value);
    bool load(const QByteArray &bytes);
    QByteArray snapshot() const;
    void setAside(const QString &reason);

    QString m_filePath;
    State m_state = State::Closed;
    QHash<QString, QJsonValue> m_values;
    // Sealed credentials that could not be opened this run (no keystore): written back
    // as they were, so that a later run with the keystore still finds them.
    QHash<QString, QJsonValue> m_unopenedSealed;
    QByteArray m_sealKey;
    QThreadPool m_writer;  // one thread: writes reach the disk in call order
};
