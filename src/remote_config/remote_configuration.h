#pragma once
#include <QCoroTask>
#include <QObject>
#include <QStringList>

class HttpClient;
struct RemoteDocument;

// The remote configuration: asks each mirror in turn for the operators' signed document,
// checks its signed envelope before anything else (genuine, for these bytes, not expired,
// not older than the configuration taken before), decrypts it, stores the newest one's
// WireGuard configuration, notifications and websites, and tells whether a newer version
// of the program exists.
class RemoteConfiguration : public QObject
{
    Q_OBJECT

public:
    RemoteConfiguration(QStringList mirrorUrls, QObject *parent);

    QString version() const { return m_version; }
    // "no_update" or "need_update" in the current language; empty until a document came.
    QString updateStatus() const { return m_updateStatus; }

    // Takes this build's version (during start-up).
    void readVersion();
    // Asks the mirrors from position "index" on, one at a time, and takes the newest
    // usable document (the earlier mirror's among equals); ends with finished. Every
    // mirror is asked: a mirror that keeps serving an old document must not hide a newer
    // one elsewhere.
    QCoro::Task<> fetch(int index);

signals:
    void versionChanged();
    void updateStatusChanged();
    // A document's texts were stored.
    void stored();
    // The mirror walk has ended: loaded is true when a document was taken.
    void finished(bool loaded);

private:
    struct Offer;
    QCoro::Task<Offer> offerFrom(HttpClient *client, QString url);
    QString take(const Offer &offer);

    QStringList m_mirrorUrls;
    QString m_version;
    QString m_updateStatus;
};
