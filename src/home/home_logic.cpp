#include "home_logic.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "account_answer.h"
#include "account_requests.h"
#include "app_settings.h"
#include "config_signature.h"
#include "connection_figures.h"
#include "debug_log.h"
#include "encrypt_util.h"
#include "endpoint_line.h"
#include "external_links.h"
#include "http_client.h"
#include "messages.h"
#include "page_stack.h"
#include "preference_keys.h"
#include "preference_store.h"
#include "remote_document.h"
#include "snackbar_util.h"
#include "tunnel_client.h"
#include "verification_channel.h"
#include "window_activity.h"

namespace {
const QString tunnelName = QStringLiteral("velmora_vpn");

// A mirror serves a few kilobytes; anything much larger is not our document.
constexpr qint64 mirrorBodyLimit = 1024 * 1024;
// A signature is one line of 88 Base64 characters.
constexpr qint64 signatureBodyLimit = 1024;

HttpOptions signatureOptions()
{
    HttpOptions options;
    options.maxBodyBytes = signatureBodyLimit;
    options.logBodies = false;
    return options;
}

void logConfigurationLine(const QString &line)
{
    debugLog(QStringLiteral("remote configuration: ") + line);
}

// The failure line of a tunnel call: fixed text, the error, a line feed and where it
// happened. The configuration text is never part of it.
void logTunnelFailure(const QString &prefix, const std::exception &error, const char *where)
{
    debugLog(prefix + QString::fromUtf8(error.what()) + u'\n' + QStringLiteral("  at HomeLogic::")
             + QString::fromLatin1(where));
}

// The catalogue key that tells the user why a tunnel call failed.
QString failureKeyFor(TunnelError::Reason reason)
{
    switch (reason) {
    case TunnelError::Reason::serviceMissing:
    case TunnelError::Reason::connectionLost:
        return QStringLiteral("tunnel_service_missing");
    case TunnelError::Reason::notAllowed:
        return QStringLiteral("tunnel_not_allowed");
    case TunnelError::Reason::refused:
        return QStringLiteral("tunnel_config_refused");
    }
    return QStringLiteral("tunnel_service_missing");
}
}  // namespace

HomeLogic::HomeLogic(QObject *parent)
    : Controller(parent)
    , m_pageController(new PagerController(0, this))
    , m_mirrorUrls(AppSettings::instance().mirrors())
    , m_tunnel(new TunnelClient(AppSettings::instance().tunnelSocket(),
                                uid_t(AppSettings::instance().tunnelServiceUid()), this))
    , m_figures(new ConnectionFigures(m_tunnel, this))
    , m_leakProtection(new LeakProtectionSettings(m_tunnel, this))
{
    // The pager's visible page is the tab.
    connect(m_pageController, &PagerController::currentPageChanged, this,
            [this] { setTabIndex(m_pageController->currentPage()); });
    connect(this, &HomeLogic::stageChanged, this, &HomeLogic::updateFiguresActive);
    connect(this, &HomeLogic::tabIndexChanged, this, &HomeLogic::updateFiguresActive);
    if (auto *activity = WindowActivity::instance())
        connect(activity, &WindowActivity::visibleChanged, this, &HomeLogic::updateFiguresActive);
}

void HomeLogic::updateFiguresActive()
{
    constexpr int vpnTab = 0;
    const auto *activity = WindowActivity::instance();
    const auto *pages = PageStack::instance();
    // Another page pushed over the home frame hides the tab as well.
    const bool inSight = m_tabIndex == vpnTab && (!activity || activity->isVisible())
        && (!pages || pages->depth() <= 1);
    m_figures->setActive(m_stage == TunnelStage::connected && inSight);
}

void HomeLogic::onInit()
{
    // The home frame refuses back: each refused request sends the window to the background.
    connect(PageStack::instance(), &PageStack::popRefused, this, [] { VerifyChannel::moveTaskToBack(); });
    connect(PageStack::instance(), &PageStack::depthChanged, this, &HomeLogic::updateFiguresActive);
}

void HomeLogic::onReady()
{
    initConfig();
}

QCoro::Task<> HomeLogic::initConfig()
{
    auto *store = PreferenceStore::instance();
    connect(store, &PreferenceStore::keystoreUnavailable, this,
            [] { showSuccess(translated(QStringLiteral("no_secure_storage"))); });
    co_await store->open();
    setToken(store->readText(PrefKey::token));
    m_leakProtection->load();
    m_version = QStringLiteral(VELMORA_VERSION);  // the build's version
    emit versionChanged();
    fetchUrl(0);  // goes on in the background
    connect(m_tunnel, &TunnelClient::stageChanged, this, &HomeLogic::onTunnelStage);
    connect(m_tunnel, &TunnelClient::serviceAvailableChanged, this, &HomeLogic::onServiceAvailable);
    // A start the service took can still fail while the tunnel comes up; it says so here.
    connect(m_tunnel, &TunnelClient::serviceError, this, [this](const QString &message) {
        debugLog(QStringLiteral("tunnel service: ") + message);
        m_wanted = false;
        setFailure(QStringLiteral("tunnel_config_refused"), message);
    });
    setStage(m_tunnel->stage());
    m_name = tunnelName;
    auto checking = getInfo();
    co_await std::move(checking);
    const QPointer<HomeLogic> alive(this);  // deleted while the service was asked: nothing to tell
    co_await initialize();
    if (alive)
        emit initialized();
}

QCoro::Task<> HomeLogic::initialize()
{
    try {
        auto initializing = m_tunnel->initialize(m_name);
        co_await std::move(initializing);
        debugLog(QStringLiteral("initialize success"));
    } catch (const std::exception &error) {
        logTunnelFailure(QStringLiteral("failed to initialize: "), error, "initialize");
    }
}

void HomeLogic::toggle()
{
    toggleConnection();
}

QCoro::Task<> HomeLogic::toggleConnection()
{
    if (m_stage == TunnelStage::connected) {
        m_wanted = false;
        m_resumePending = false;
        stopVPN();
        co_return;
    }
    m_wanted = true;
    m_resumePending = false;  // the user decides now
    setFailure({});
    // Any other stage, connecting included, asks for a start.
    const QPointer<HomeLogic> alive(this);
    auto starting = startVpn();
    const int result = co_await std::move(starting);
    if (result == -1 && alive)
        startVpn();  // one more try, not awaited
}

QCoro::Task<int> HomeLogic::startVpn()
{
    auto *store = PreferenceStore::instance();
    if (store->readText(PrefKey::currentNode).isEmpty()) {
        showSuccess(translated(QStringLiteral("select_node_first")));
        co_return 0;
    }
    const QString configuration = store->readText(PrefKey::configKey);
    // Deleted while the service was asked (its client closes then and the call fails):
    // nothing left to show the failure on.
    const QPointer<HomeLogic> alive(this);
    try {
        auto starting = m_tunnel->start(m_currentNode, configuration);
        co_await std::move(starting);
        co_return 1;
    } catch (const TunnelError &error) {
        logTunnelFailure(QStringLiteral("failed to start "), error, "startVpn");
        if (!alive)
            co_return -1;
        // Shown at once; the button works as before, so the user can try again.
        m_wanted = false;
        setFailure(failureKeyFor(error.reason()), error.detail());
        co_return -1;
    } catch (const std::exception &error) {
        logTunnelFailure(QStringLiteral("failed to start "), error, "startVpn");
        co_return -1;
    }
}

QCoro::Task<> HomeLogic::stopVPN()
{
    try {
        auto stopping = m_tunnel->stop();
        co_await std::move(stopping);
    } catch (const std::exception &error) {
        logTunnelFailure(QStringLiteral("Failed to disconnect "), error, "stopVPN");
    }
}

QCoro::Task<> HomeLogic::remakeConfig()
{
    auto *store = PreferenceStore::instance();
    const QString entry = store->readText(PrefKey::currentNode);
    if (entry.isEmpty())
        co_return;
    store->writeText(PrefKey::configKey, withEndpointOf(store->readText(PrefKey::configKey), entry));

    if (m_stage == TunnelStage::connected) {
        stopVPN();
        // Each call schedules its own restart; the stage is not looked at again.
        QTimer::singleShot(1000, this, [this] { startVpn(); });
    }
}

QCoro::Task<> HomeLogic::fetchUrl(int index)
{
    HttpClient *client = HttpClient::instance();
    if (!client) {
        logConfigurationLine(QStringLiteral("no HTTP client, nothing fetched"));
        emit remoteConfigurationFinished(false);
        co_return;
    }
    const auto count = m_mirrorUrls.size();
    for (auto i = qsizetype(qMax(index, 0)); i < count; ++i) {
        const QString position = QStringLiteral("mirror %1 of %2").arg(i + 1).arg(count);
        auto loading = loadFrom(client, m_mirrorUrls[i]);
        const QString reason = co_await std::move(loading);
        if (!reason.isEmpty()) {
            logConfigurationLine(position + QStringLiteral(" failed: ") + reason);
            continue;
        }
        logConfigurationLine(QStringLiteral("loaded from ") + position);
        emit remoteConfigurationFinished(true);
        co_return;
    }
    // Whatever an earlier run stored stays in use; the update status stays empty.
    logConfigurationLine(QStringLiteral("no mirror delivered a usable document"));
    emit remoteConfigurationFinished(false);
}

// Fetches one mirror's document and takes it; returns why it failed, or nothing.
QCoro::Task<QString> HomeLogic::loadFrom(HttpClient *client, QString url)
{
    HttpOptions options;
    options.maxBodyBytes = mirrorBodyLimit;
    options.logBodies = false;  // the document carries a private key, even encrypted
    auto request = client->get(url, {}, options);
    const HttpResult result = co_await std::move(request);
    if (!result.isSuccess())
        co_return result.message();
    if (!result.value().isText())
        co_return QStringLiteral("the body is not a text (served as JSON?)");
    // The document chooses the server and carries the private key: only the operators may
    // write it, whoever controls a mirror or its TLS. Checked before anything is decrypted.
    const QByteArray served = result.value().text().toUtf8();
    auto fetchingSignature = client->get(ConfigSignature::signatureUrlOf(url), {}, signatureOptions());
    const HttpResult signature = co_await std::move(fetchingSignature);
    if (!signature.isSuccess() || !signature.value().isText())
        co_return QStringLiteral("no signature: ") + signature.message();
    const QString forgery = ConfigSignature::problem(AppSettings::instance().configPublicKey(), served,
                                                     signature.value().text().toUtf8());
    if (!forgery.isEmpty())
        co_return forgery;
    // A body that does not decrypt comes back unchanged: plain JSON is taken as it is.
    const QString plainText = EncryptUtils::aesDecrypt(result.value().text());
    co_return takeConfiguration(RemoteDocument::parse(plainText.toUtf8()));
}

// Stores a document's texts; returns why it was refused, or nothing. The texts are stored
// in a fixed order as they pass, so a document that fails part-way leaves the earlier ones
// replaced until a later mirror's document overwrites them all.
QString HomeLogic::takeConfiguration(const RemoteDocument &document)
{
    if (!document.versionName)  // the versions are checked before anything is stored
        return document.problem;
    auto *store = PreferenceStore::instance();
    for (const auto &[text, key] :
         {std::pair{document.wg, PrefKey::configKey}, std::pair{document.notifications, PrefKey::notificationKey},
          std::pair{document.website, PrefKey::websiteKey}}) {
        if (!text)
            return document.problem;
        store->writeText(key, *text);
    }

    setCurrentNode(store->readText(PrefKey::currentNode));
    // Any difference counts as a newer version: versions are names, not ordered.
    m_updateStatus = translated(*document.versionName == m_version ? QStringLiteral("no_update")
                                                                   : QStringLiteral("need_update"));
    emit updateStatusChanged();
    remakeConfig();  // not awaited: it may reconnect, which takes a second
    return {};
}

QCoro::Task<> HomeLogic::getInfo()
{
    auto *store = PreferenceStore::instance();
    if (store->readText(PrefKey::token).isEmpty())
        co_return;
    const HttpResult result = co_await AccountRequests::accountInfo();
    if (!result.isSuccess())
        co_return showSuccess(result.message());  // no network, a server error: still signed in
    const AccountAnswer answer = AccountAnswer::from(result.value());
    if (answer.code == AccountAnswer::loginExpired) {
        showSuccess(AccountAnswer::loginExpiredNotice);
        store->remove(PrefKey::token);
        setToken(QString());
        co_return;
    }
    if (answer.code != AccountAnswer::success)
        co_return showSuccess(answer.msg);
    confirmSession(answer);
}

bool HomeLogic::confirmSession(const AccountAnswer &answer)
{
    const auto name = answer.userName();
    if (!name)
        return false;  // nothing to take from an answer without a user name
    auto *store = PreferenceStore::instance();
    store->writeText(PrefKey::username, *name);
    setToken(store->readText(PrefKey::token));
    return true;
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
    signOut();
}

QCoro::Task<> HomeLogic::signOut()
{
    const HttpResult result = co_await AccountRequests::signOut();
    if (!result.isSuccess())
        co_return showSuccess(result.message());  // still signed in
    const AccountAnswer answer = AccountAnswer::from(result.value());
    // An expired login is as good as ended: signed out here too, without a word.
    if (answer.code != AccountAnswer::success && answer.code != AccountAnswer::loginExpired)
        co_return showSuccess(answer.msg);
    PreferenceStore::instance()->remove(PrefKey::token);
    setToken(QString());
}

QString HomeLogic::userName() const
{
    return PreferenceStore::instance()->readText(PrefKey::username);
}

void HomeLogic::onTunnelStage(TunnelStage stage)
{
    setStage(stage);
    const bool serviceThere = m_tunnel->serviceAvailable();
    if (stage == TunnelStage::connected) {
        m_wanted = true;  // also when an earlier run of the program brought it up
        setFailure({});
    } else if (stage == TunnelStage::noConnection && serviceThere && m_wanted) {
        // The service is there, so this is the tunnel's own: no handshake within the bound.
        setFailure(QStringLiteral("tunnel_no_answer"));
    }
    if (m_resumePending && serviceThere) {
        m_resumePending = false;
        // A restarted service has no tunnel: bring it back as the user left it.
        if (stage == TunnelStage::disconnected && m_wanted) {
            debugLog(QStringLiteral("tunnel service is back: reconnecting"));
            startVpn();
        }
    }
}

void HomeLogic::onServiceAvailable(bool available)
{
    if (available) {
        if (m_failureKey == u"tunnel_service_missing")
            setFailure({});
        return;
    }
    // Only a service lost while the tunnel was wanted brings it back when it returns; a
    // service first reached by a connect in progress must not start a second one.
    m_resumePending = m_wanted;
    if (m_wanted)
        setFailure(QStringLiteral("tunnel_service_missing"));
}

void HomeLogic::setFailure(const QString &key, const QString &detail)
{
    if (key == m_failureKey && detail == m_failureDetail)
        return;
    m_failureKey = key;
    m_failureDetail = detail;
    emit failureChanged();
}

void HomeLogic::setStage(TunnelStage stage)
{
    if (stage == m_stage)
        return;
    m_stage = stage;
    if ((stage == TunnelStage::connected || stage == TunnelStage::disconnected) && HttpClient::instance())
        HttpClient::instance()->forgetConnections();
    emit stageChanged();
}

void HomeLogic::switchTab(int index)
{
    m_pageController->jumpToPage(index);
    setTabIndex(index);
}

void HomeLogic::setTabIndex(int index)
{
    if (index == m_tabIndex)
        return;
    m_tabIndex = index;
    emit tabIndexChanged();
}

void HomeLogic::setCurrentNode(const QString &node)
{
    if (node == m_currentNode)
        return;
    m_currentNode = node;
    emit currentNodeChanged();
}

void HomeLogic::setToken(const QString &token)
{
    if (token == m_token)
        return;
    m_token = token;
    emit tokenChanged();
}
