#pragma once
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "connection_figures.h"
#include "connection_settings.h"
#include "controller.h"
#include "leak_protection_settings.h"
#include "pager_controller.h"
#include "tunnel_stage.h"

class AccountSession;
class AppServices;
class RemoteConfiguration;
class TunnelBackend;
class VpnConnection;
struct AccountAnswer;

// The central controller: one instance for the whole run, registered by the home frame
// and looked up by type everywhere else. It is the pages' face on the program's services
// (the VPN connection, the account session, the remote configuration) and does no work of
// its own beyond the home frame's tabs: every operation forwards to a service, every
// property reads one.
class HomeLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(PagerController *pageController READ pageController CONSTANT)
    Q_PROPERTY(QString currentNode READ currentNode NOTIFY currentNodeChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    // The signed-in user's name as the store holds it, read again whenever the token changes.
    Q_PROPERTY(QString userName READ userName NOTIFY tokenChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString updateStatus READ updateStatus NOTIFY updateStatusChanged)
    // The deployment: the operator profile's name (empty in a build without one), and
    // whether any provider's configuration can be taken at all.
    Q_PROPERTY(QString profileName READ profileName CONSTANT)
    Q_PROPERTY(bool providerConfigured READ providerConfigured CONSTANT)
    // Where the tunnel is; pages compare it with TunnelStage values.
    Q_PROPERTY(TunnelStages::TunnelStage stage READ stage NOTIFY stageChanged)
    // Why the tunnel is not up although the user asked for it: a catalogue key (empty when
    // nothing is wrong) and the service's own words for it, put into the text as "%1".
    Q_PROPERTY(QString failureKey READ failureKey NOTIFY failureChanged)
    Q_PROPERTY(QString failureDetail READ failureDetail NOTIFY failureChanged)
    // The connected tunnel's live figures, asked for only while the VPN tab is in sight.
    Q_PROPERTY(ConnectionFigures *figures READ figures CONSTANT)
    // The leak-protection switches of the settings page.
    Q_PROPERTY(LeakProtectionSettings *leakProtection READ leakProtection CONSTANT)
    // The settings page's switches for a lost connection: switching servers, notifications.
    Q_PROPERTY(ConnectionSettings *connectionSettings READ connectionSettings CONSTANT)
    // A lost connection being brought back, in words: a catalogue key (empty when there is
    // nothing to say) and the label of the server it names, put into the text as "%1".
    Q_PROPERTY(QString noteKey READ noteKey NOTIFY noteChanged)
    Q_PROPERTY(QString noteServer READ noteServer NOTIFY noteChanged)

public:
    // The services main made (AppServices::current()); without any (a test that makes the
    // controller alone) it makes its own and owns them.
    explicit HomeLogic(QObject *parent = nullptr);
    HomeLogic(AppServices *services, QObject *parent);

    VpnConnection *vpn() const;
    AccountSession *account() const;
    RemoteConfiguration *configuration() const;

    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index);
    PagerController *pageController() const { return m_pageController; }
    // The chosen server; chosen through the VPN connection (VpnConnection::choose).
    QString currentNode() const;
    QString token() const;
    void setToken(const QString &token);
    QString userName() const;
    QString version() const;
    QString updateStatus() const;
    QString profileName() const;
    bool providerConfigured() const;
    // Adds the WireGuard configuration in `file` as an own server (the server list's "Add",
    // a file dropped onto the window); a notice says how it went.
    Q_INVOKABLE void importOwnServer(const QUrl &file);

    // Shows tab n at once, without animation (the navigation bar and other pages use it).
    Q_INVOKABLE void switchTab(int index);

    TunnelStage stage() const;
    TunnelBackend *tunnel() const;
    LeakProtectionSettings *leakProtection() const;
    ConnectionSettings *connectionSettings() const;
    QString noteKey() const;
    QString noteServer() const;
    QString failureKey() const;
    QString failureDetail() const;
    ConnectionFigures *figures() const;

    // The start-up sequence, run once after the first frame.
    QCoro::Task<> initConfig();
    // Initialises the tunnel service; failures only reach the debug log.
    QCoro::Task<> initialize();

    // The connect button: disconnects when connected, else connects (retrying once).
    Q_INVOKABLE void toggle();
    // 1: the start request was taken; 0: no server chosen; -1: the request failed.
    QCoro::Task<int> startVpn();
    QCoro::Task<> stopVPN();
    // Points the configuration's endpoint line at the chosen server, and reconnects
    // (stop now, start one second later) when connected.
    QCoro::Task<> remakeConfig();

    // The account check at start-up: confirms a stored token, or ends an expired session.
    QCoro::Task<> getInfo();
    // A successful account check: stores the account's name and takes the stored token as
    // the session. False when the answer names no user, and nothing changes.
    bool confirmSession(const AccountAnswer &answer);
    // The version row: the product's web site in the system browser.
    Q_INVOKABLE void openOfficialSite();
    // The tools page's speed-test card: the video site's home page in the system browser.
    Q_INVOKABLE void openVideoSite();
    // The sign-out button: ends the session at the account service, then here.
    Q_INVOKABLE void logout();

signals:
    void tabIndexChanged();
    void currentNodeChanged();
    void tokenChanged();
    void versionChanged();
    void updateStatusChanged();
    void stageChanged();
    void failureChanged();
    void noteChanged();
    // The start-up sequence has finished.
    void initialized();
    // The mirror walk has ended: loaded is true when a document was taken.
    void remoteConfigurationFinished(bool loaded);

protected:
    void onInit() override;
    void onReady() override;

private:
    // Tells the VPN connection whether its figures can be seen: the VPN tab, shown, with
    // no page pushed over the home frame.
    void updateFiguresInSight();

    AppServices *m_services;
    PagerController *m_pageController;
    int m_tabIndex = 0;
};
