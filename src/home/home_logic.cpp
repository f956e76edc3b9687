/*
 * Gives the pages one object to talk to and passes their requests on to the VPN connection, the
 * account session and the remote configuration. The constructor finds the services and links their
 * signals to its own, so that properties read from a service are announced here. Its own state is
 * the tab index, kept in step with the pager. The tab, the window's visibility and the depth of
 * the page stack together decide whether the connection figures count as in sight. onInit() adds
 * the page stack's signals, and onReady() begins the start-up sequence.
 */
#include "home_logic.h"

#include <QPointer>

#include "account_session.h"
#include "app_services.h"
#include "base/app_settings.h"
#include "external_links.h"
#include "messages.h"
#include "own_servers.h"
#include "page_stack.h"
#include "remote_configuration.h"
#include "snackbar_util.h"
#include "verification_channel.h"
#include "vpn_connection.h"
#include "window_activity.h"

namespace {
// Prefers the services already running. Otherwise it makes a set with the controller as parent, so
// they are deleted with it. The call is possible from the member initialisers because the
// Controller base is built by then.
AppServices *servicesOrOwn(HomeLogic *home)
{
    if (auto *services = AppServices::current())
        return services;
    return new AppServices(home);
}
}  // namespace

HomeLogic::HomeLogic(QObject *parent)
    : HomeLogic(nullptr, parent)
{
}

HomeLogic::HomeLogic(AppServices *services, QObject *parent)
    : Controller(parent)
    , m_services(services ? services : servicesOrOwn(this))
    , m_pageController(new PagerController(0, this))
{
    // The pager's visible page is the tab.
    connect(m_pageController, &PagerController::currentPageChanged, this,
            [this] { setTabIndex(m_pageController->currentPage()); });
    connect(this, &HomeLogic::tabIndexChanged, this, &HomeLogic::updateFiguresInSight);
    if (auto *activity = WindowActivity::instance())
        connect(activity, &WindowActivity::visibleChanged, this, &HomeLogic::updateFiguresInSight);
    // No signal has fired yet, so the first state is set by hand.
    updateFiguresInSight();

    // The window is where the services' notices are shown.
    connect(m_services, &AppServices::notice, this, [](const QString &text) { showSuccess(text); });
    // These properties hold no copy of their values; without the relayed signals, QML bindings
    // would not notice a change inside a service.
    VpnConnection *vpn = this->vpn();
    connect(vpn, &VpnConnection::stageChanged, this, &HomeLogic::stageChanged);
    connect(vpn, &VpnConnection::currentNodeChanged, this, &HomeLogic::currentNodeChanged);
    connect(vpn, &VpnConnection::failureChanged, this, &HomeLogic::failureChanged);
    connect(vpn, &VpnConnection::noteChanged, this, &HomeLogic::noteChanged);
    connect(account(), &AccountSession::tokenChanged, this, &HomeLogic::tokenChanged);
    RemoteConfiguration *configuration = this->configuration();
    connect(configuration, &RemoteConfiguration::versionChanged, this, &HomeLogic::versionChanged);
    connect(configuration, &RemoteConfiguration::updateStatusChanged, this, &HomeLogic::updateStatusChanged);
    connect(configuration, &RemoteConfiguration::finished, this, &HomeLogic::remoteConfigurationFinished);
}

VpnConnection *HomeLogic::vpn() const
{
    return m_services->vpn();
}

AccountSession *HomeLogic::account() const
{
    return m_services->account();
}

RemoteConfiguration *HomeLogic::configuration() const
{
    return m_services->configuration();
}

void HomeLogic::updateFiguresInSight()
{
    constexpr int vpnTab = 0;
    // A missing activity object or page stack does not hide the figures. With tab 0 in a visible
    // window, depth 1 gives true and depth 2 gives false.
    const auto *activity = WindowActivity::instance();
    const auto *pages = PageStack::instance();
    // Another page pushed over the home frame hides the tab as well.
    vpn()->setFiguresInSight(m_tabIndex == vpnTab && (!activity || activity->isVisible())
                             && (!pages || pages->depth() <= 1));
}

void HomeLogic::onInit()
{
    // The home frame refuses back: each refused request sends the window to the background.
    connect(PageStack::instance(), &PageStack::popRefused, this, [] { VerifyChannel::moveTaskToBack(); });
    connect(PageStack::instance(), &PageStack::depthChanged, this, &HomeLogic::updateFiguresInSight);
}

void HomeLogic::onReady()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    initConfig();
}

QCoro::Task<> HomeLogic::initConfig()
{
    // The controller may be deleted while startUp() is awaited, so it is checked before the signal
    // is emitted.
    const QPointer<HomeLogic> alive(this);
    co_await m_services->startUp();
    if (alive)
        emit initialized();
}

QCoro::Task<> HomeLogic::initialize()
{
    return vpn()->initialize();
}

void HomeLogic::toggle()
{
    vpn()->toggle();
}

QCoro::Task<int> HomeLogic::startVpn()
{
    auto starting = vpn()->start();
    // Nothing after the await touches a member, so no guard on the controller is needed here.
    switch (co_await std::move(starting)) {
    case VpnConnection::StartResult::taken:
        co_return 1;
    case VpnConnection::StartResult::noServerChosen:
        co_return 0;
    case VpnConnection::StartResult::failed:
        break;
    }
    co_return -1;
}

QCoro::Task<> HomeLogic::stopVPN()
{
    return vpn()->stop();
}

QCoro::Task<> HomeLogic::remakeConfig()
{
    return vpn()->remakeConfig();
}

QCoro::Task<> HomeLogic::getInfo()
{
    return account()->check();
}

bool HomeLogic::confirmSession(const AccountAnswer &answer)
{
    return account()->confirm(answer);
}

void HomeLogic::openOfficialSite()
{
    ExternalLinks::open(AppSettings::instance().officialSite());
}

void HomeLogic::openVideoSite()
{
    ExternalLinks::open(AppSettings::instance().videoSite());
}

void HomeLogic::logout()
{
    account()->signOut();
}

QString HomeLogic::currentNode() const
{
    return vpn()->currentNode();
}

QString HomeLogic::token() const
{
    return account()->token();
}

void HomeLogic::setToken(const QString &token)
{
    account()->setToken(token);
}

QString HomeLogic::userName() const
{
    return account()->userName();
}

QString HomeLogic::version() const
{
    return configuration()->version();
}

void HomeLogic::importOwnServer(const QUrl &file)
{
    // A dropped item can be a web address, which has no local path to import. It is refused with a
    // notice that shows the address.
    if (!file.isLocalFile()) {
        showSuccess(translated(QStringLiteral("own_server_unreadable"), file.toDisplayString()));
        return;
    }
    const OwnServers::Imported imported = m_services->vpn()->ownServers()->importFile(file.toLocalFile());
    // The result holds either a server, whose name goes into the notice, or an error key with its
    // detail.
    if (imported.server)
        showSuccess(translated(QStringLiteral("own_server_added"), imported.server->name));
    else
        showSuccess(translated(imported.errorKey, imported.errorDetail));
}

QString HomeLogic::profileName() const
{
    return AppSettings::instance().profileName();
}

bool HomeLogic::providerConfigured() const
{
    return AppSettings::instance().providerConfigured();
}

QString HomeLogic::updateStatus() const
{
    return configuration()->updateStatus();
}

TunnelStage HomeLogic::stage() const
{
    return vpn()->stage();
}

TunnelBackend *HomeLogic::tunnel() const
{
    return vpn()->backend();
}

LeakProtectionSettings *HomeLogic::leakProtection() const
{
    return vpn()->leakProtection();
}

ConnectionSettings *HomeLogic::connectionSettings() const
{
    return vpn()->settings();
}

QString HomeLogic::noteKey() const
{
    return vpn()->noteKey();
}

QString HomeLogic::noteServer() const
{
    return vpn()->noteServer();
}

QString HomeLogic::failureKey() const
{
    return vpn()->failureKey();
}

QString HomeLogic::failureDetail() const
{
    return vpn()->failureDetail();
}

ConnectionFigures *HomeLogic::figures() const
{
    return vpn()->figures();
}

void HomeLogic::switchTab(int index)
{
    // If the jump emits currentPageChanged, the constructor's lambda has already set the tab and
    // the next call does nothing. If it emits nothing, that call still sets the tab.
    m_pageController->jumpToPage(index);
    setTabIndex(index);
}

void HomeLogic::setTabIndex(int index)
{
    if (index == m_tabIndex)
        return;
    // Stored before the signal, because updateFiguresInSight() reads it during the emission: going
    // from tab 0 to 2, it must already see 2 to report the figures as out of sight.
    m_tabIndex = index;
    emit tabIndexChanged();
}
