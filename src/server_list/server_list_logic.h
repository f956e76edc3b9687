#pragma once
#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "controller.h"

class HomeLogic;
class OwnServers;
class VpnConnection;

// The server list page's controller: the ten entries from the stored probe result, the
// probe behind its loading dialog, and the choice of an entry.
class ServerListLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList entries READ entries NOTIFY entriesChanged)
    // True while a loading dialog is up. Each probe call shows one and closes it when
    // done; the probe it starts on a wrong count shows its own first, so the dialog stays.
    Q_PROPERTY(bool probing READ isProbing NOTIFY probingChanged)
    // The user's own servers, each {"entry": "own:<id>", "name": …}, in the order added.
    Q_PROPERTY(QVariantList ownServers READ ownServers NOTIFY ownServersChanged)

public:
    // A probe that keeps giving another count than ten is tried this often in a row.
    static constexpr int maxProbeAttempts = 3;

    explicit ServerListLogic(QObject *parent = nullptr);

    QStringList entries() const { return m_entries; }
    bool isProbing() const { return m_openDialogs > 0; }

    // The native library the probe loads; tests use stand-ins.
    void setProbeLibrary(const QString &library) { m_probeLibrary = library; }

    // Fills the entries from the stored list, or starts the probe when it is not ten long.
    Q_INVOKABLE void setUpServerList();
    // Runs the probe with the loading dialog, then sets the list up.
    QCoro::Task<> test();
    // The refresh action: ends the tunnel as a disconnect does (not waited for), then probes.
    Q_INVOKABLE void refresh();
    // Stores the entry as the current one, rewrites the configuration, leaves the page.
    QCoro::Task<> choose(QString entry);  // by value: it outlives the caller's text
    Q_INVOKABLE void chooseEntry(const QString &entry) { choose(entry); }

    QVariantList ownServers() const;
    // Adds the WireGuard configuration in `file` as an own server; says how it went.
    Q_INVOKABLE void importConfiguration(const QUrl &file);
    Q_INVOKABLE void renameOwnServer(const QString &entry, const QString &name);
    // Removes it (the page has asked first); the chosen one is given up, its tunnel stopped.
    Q_INVOKABLE void removeOwnServer(const QString &entry);

signals:
    void entriesChanged();
    void probingChanged();
    void ownServersChanged();

protected:
    void onReady() override;

private:
    QCoro::Task<> showStoredOrProbe();
    void openDialog();
    void closeDialog();
    HomeLogic *home() const;
    VpnConnection *vpn() const;
    OwnServers *own() const;

    QStringList m_entries;
    int m_openDialogs = 0;
    int m_attempts = 0;  // probe calls in a row that gave another count than ten
    QString m_probeLibrary;
};
