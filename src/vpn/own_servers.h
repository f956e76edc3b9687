#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class PreferenceStore;

// A WireGuard server of the user's own, imported from a standard configuration file.
struct OwnServer {
    QString id;      // stable, made at import; the server's entry is ServerEntry::own(id)
    QString name;    // what the list shows; the user may change it
    QString config;  // the file's text as imported (it holds the private key)
};

// The user's own servers beside the provider's: each configuration file is checked with
// the tunnel service's own parser before it is kept, and kept only in the preference
// store's sealed part (it holds a private key), never in the clear.
class OwnServers : public QObject
{
    Q_OBJECT
public:
    // A configuration is a few hundred bytes; anything near this is not one.
    static constexpr qsizetype maxFileBytes = 64 * 1024;
    static constexpr int maxNameLength = 64;
    // Kept in `store` (the program's own when null).
    explicit OwnServers(PreferenceStore *store = nullptr, QObject *parent = nullptr);

    QList<OwnServer> servers() const;
    std::optional<OwnServer> find(const QString &id) const;
    // The own server an entry (the current server) names, if it names one.
    std::optional<OwnServer> forEntry(const QString &entry) const;

    struct Imported {
        std::optional<OwnServer> server;
        // Why it was refused: a catalogue key, and what its "%1" takes (the parser's words,
        // which name a line and a key, never a value).
        QString errorKey;
        QString errorDetail;
    };
    // Checks and keeps a configuration; `fileName` gives the first name ("home.conf" → "home").
    Imported importConfiguration(const QByteArray &bytes, const QString &fileName);
    Imported importFile(const QString &path);
    // False when no such server, or the name is empty once trimmed.
    bool rename(const QString &id, const QString &name);
    bool remove(const QString &id);

signals:
    void changed();

private:
    void store(const QList<OwnServer> &servers);

    PreferenceStore *m_store;
};
