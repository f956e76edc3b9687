#pragma once
#include <QCoroTask>
#include <QObject>

class AccountSession;
class ConnectionNotices;
class RemoteConfiguration;
class TunnelBackend;
class VpnConnection;

// The program's three services, made once before any page: the VPN connection, the
// account session and the remote configuration. main makes them and hands them to the
// central controller (through current()) and to what is not a page's controller (the
// tray). Tests make their own the same way.
class AppServices : public QObject
{
    Q_OBJECT

public:
    // Makes the services with this platform's tunnel backend and desktop notices, from the
    // settings as they are now (the tunnel socket, the mirrors).
    explicit AppServices(QObject *parent = nullptr);
    // The same with another backend (a test's), which the services then own.
    AppServices(TunnelBackend *backend, QObject *parent);
    ~AppServices() override;

    // The services made last and still alive; null before any were made.
    static AppServices *current();

    VpnConnection *vpn() const { return m_vpn; }
    AccountSession *account() const { return m_account; }
    RemoteConfiguration *configuration() const { return m_configuration; }

    // The start-up sequence, run once after the first frame: opens the store, restores the
    // session, starts the configuration walk (not awaited), follows the tunnel, checks the
    // account and initialises the tunnel service.
    QCoro::Task<> startUp();

signals:
    // What the services have to tell the user at once; the application shows it (the
    // window's notices). Services include nothing of the pages.
    void notice(const QString &text);

private:
    TunnelBackend *m_backend;
    VpnConnection *m_vpn;
    AccountSession *m_account;
    RemoteConfiguration *m_configuration;
    ConnectionNotices *m_notices;
};
