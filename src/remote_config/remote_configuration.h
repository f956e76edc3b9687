#pragma once
#include <QCoroTask>
#include <QObject>
#include <QStringList>

class HttpClient;
struct RemoteDocument;

// The remote configuration: walks the mirrors for the operators' signed document, checks
// its signature before anything else, decrypts it, stores its WireGuard configuration,
// notifications and websites, and tells whether a newer version of the program exists.
class RemoteConfiguration : public QObject
{
    Q_OBJECT

public:
    RemoteConfiguration(QStringList mirrorUrls, QObject *parent);

    QStringList mirrorUrls() const { return m_mirrorUrls; }
    QString version() const { return m_version; }
    // "no_update" or "need_update" in the current language; empty until a document came.
    QString updateStatus() const { return m_updateStatus; }

    // Takes this build's version (during start-up).
    void readVersion();
    // Tries the mirrors from position "index" on, one at a time, until one delivers a
    // usable document; ends with finished.
    QCoro::Task<> fetch(int index);

signals:
    void versionChanged();
    void updateStatusChanged();
    // A document's texts were stored.
    void stored();
    // The mirror walk has ended: loaded is true when a document was taken.
    void finished(bool loaded);

private:
    QCoro::Task<QString> loadFrom(HttpClient *client, QString url);
    QString take(const RemoteDocument &document);

    QStringList m_mirrorUrls;
    QString m_version;
    QString m_updateStatus;
};
