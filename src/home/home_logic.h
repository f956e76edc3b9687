#pragma once
#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "controller.h"
#include "leak_protection_settings.h"
#include "pager_controller.h"
#include "tunnel_stage.h"

class ConnectionFigures;
class HttpClient;
class TunnelClient;
struct RemoteDocument;
struct AccountAnswer;

// The central controller: one instance for the whole run, registered by the home frame
// and looked up by type everywhere else. It holds the state several pages share.
class HomeLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(PagerController *pageController READ pageController CONSTANT)
    Q_PROPERTY(QString currentNode READ currentNode WRITE setCurrentNode NOTIFY currentNodeChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    // The signed-in user's name as the store holds it, read again whenever the token changes.
    Q_PROPERTY(QString userName READ userName NOTIFY tokenChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString updateStatus READ updateStatus NOTIFY updateStatusChanged)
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

public:
    explicit HomeLogic(QObject *parent = nullptr);

    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index);
    PagerController *pageController() const { return m_pageController; }
    QString currentNode() const { return m_currentNode; }
    void setCurrentNode(const QString &node);
    QString token() const { return m_token; }
    void setToken(const QString &token);
    QString userName() const;
    QString version() const { return m_version; }
    QString updateStatus() const { return m_updateStatus; }

    // Shows tab n at once, without animation (the navigation bar and other pages use it).
    Q_INVOKABLE void switchTab(int index);

    TunnelStage stage() const { return m_stage; }
    QStringList mirrorUrls() const { return m_mirrorUrls; }
    TunnelClient *tunnel() const { return m_tunnel; }
    LeakProtectionSettings *leakProtection() const { return m_leakProtection; }
    QString failureKey() const { return m_failureKey; }
    QString failureDetail() const { return m_failureDetail; }
    ConnectionFigures *figures() const { return m_figures; }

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

    // The remote configuration: tries the mirrors from position "index" on, one at a time,
    // until one delivers a usable document; ends with remoteConfigurationFinished.
    QCoro::Task<> fetchUrl(int index);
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
    QCoro::Task<> signOut();

signals:
    void tabIndexChanged();
    void currentNodeChanged();
    void tokenChanged();
    void versionChanged();
    void updateStatusChanged();
    void stageChanged();
    void failureChanged();
    // The start-up sequence has finished.
    void initialized();
    // The mirror walk has ended: loaded is true when a document was taken.
    void remoteConfigurationFinished(bool loaded);

protected:
    void onInit() override;
    void onReady() override;

private:
    QCoro::Task<> toggleConnection();
    void setStage(TunnelStage stage);
    void onTunnelStage(TunnelStage stage);
    void onServiceAvailable(bool available);
    void setFailure(const QString &key, const QString &detail = {});
    // Figures are asked for while connected and the user can see the VPN tab.
    void updateFiguresActive();
    QCoro::Task<QString> loadFrom(HttpClient *client, QString url);
    QString takeConfiguration(const RemoteDocument &document);

    QString m_name;  // the tunnel's name, set during start-up
    int m_tabIndex = 0;
    PagerController *m_pageController;
    QString m_currentNode;
    QString m_token;
    QString m_version;
    QString m_updateStatus;
    TunnelStage m_stage = TunnelStage::disconnected;
    QString m_failureKey;
    QString m_failureDetail;
    // The user wants the tunnel up: set by connect (or finding it up), cleared by disconnect
    // and by a failure only the user can resolve.
    bool m_wanted = false;
    // The service went away while the tunnel was wanted: once it is back, its first stage
    // decides whether the tunnel must be started again.
    bool m_resumePending = false;
    QStringList m_mirrorUrls;
    TunnelClient *m_tunnel;
    ConnectionFigures *m_figures;
    LeakProtectionSettings *m_leakProtection;
};
