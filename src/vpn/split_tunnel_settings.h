#pragma once
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "tunnel_protocol.h"

class TunnelBackend;

// The user's split tunnel: which applications bypass the tunnel ("exclude") or are the only
// ones that use it ("only"), or neither ("off"). The tunnel service catches the apps by
// their desktop ids and keeps the choice itself (per user, across its restarts); the program
// keeps it in its preference store too and tells the service whenever it changes, on every
// connection to the service and before every connect, so a reinstalled service learns it
// again. Not a secret: ids of installed programs.
class SplitTunnelSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the VPN connection")
    // "off", "exclude" or "only", as the service names them.
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    // The chosen desktop ids, sorted.
    Q_PROPERTY(QStringList apps READ apps NOTIFY changed)
    // How many of the user's running apps the service holds as chosen now, as its last
    // status said; -1 while it has not said.
    Q_PROPERTY(int caught READ caught NOTIFY caughtChanged)

public:
    static inline const QString off = TunnelProtocol::SplitMode::off;
    static inline const QString exclude = TunnelProtocol::SplitMode::exclude;
    static inline const QString only = TunnelProtocol::SplitMode::only;
    // At most this many apps are chosen; a longer list is cut (no menu has so many apps to tick).
    static constexpr int maxApps = 512;

    explicit SplitTunnelSettings(TunnelBackend *tunnel, QObject *parent = nullptr);

    QString mode() const { return m_mode; }
    QStringList apps() const { return m_apps; }
    int caught() const { return m_caught; }
    void setMode(const QString &mode);
    Q_INVOKABLE bool isChosen(const QString &id) const { return m_apps.contains(id); }
    Q_INVOKABLE void setChosen(const QString &id, bool chosen);

    // Whether a desktop id is one we send: the characters a .desktop file's name may have.
    static bool isAppId(const QString &id);

    // Reads the stored choice (the store must be open) and from then on keeps the service told.
    void load();
    // Only reads the stored choice, for a short run (it is sent with its connect).
    void readStored();
    // Tells the service the choice now, waiting for its answer; a refusal or a service
    // without split tunnelling only reaches the debug log. Nothing before the choice is read:
    // a default would overwrite the user's at the service.
    QCoro::Task<> tellService();
    // Asks the service's status, which tells `caught`; a failure leaves it as it was.
    QCoro::Task<> askCaught();

signals:
    void changed();
    void caughtChanged();

private:
    void store();

    QPointer<TunnelBackend> m_tunnel;
    QString m_mode = off;
    QStringList m_apps;
    bool m_loaded = false;
    int m_caught = -1;
};
