/*
 * Builds the services around one tunnel backend, wires their signals and runs the start-up
 * sequence. A stored remote document goes straight to the VPN connection, while notices from the
 * connection and the account leave through one signal. The latest instance is kept in a file-wide
 * pointer for current().
 */
#include "app_services.h"

#include <QPointer>

#include "account_session.h"
#include "base/app_settings.h"
#include "connection_notices.h"
#include "connection_settings.h"
#include "leak_protection_settings.h"
#include "messages.h"
#include "platform/desktop_notifications.h"
#include "platform/tunnel_backend.h"
#include "remote_configuration.h"
#include "split_tunnel_settings.h"
#include "storage/preference_store.h"
#include "vpn_connection.h"

namespace {
// Becomes null by itself when that instance is destroyed; an older one does not take its place.
QPointer<AppServices> newest;
}  // namespace

AppServices::AppServices(QObject *parent)
    : AppServices(TunnelBackend::create(), parent)
{
}

AppServices::AppServices(TunnelBackend *backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_vpn(new VpnConnection(m_backend, this))
    , m_account(new AccountSession(this))
    , m_configuration(new RemoteConfiguration(AppSettings::instance().mirrors(), this))
    , m_notices(new ConnectionNotices(m_vpn, DesktopNotifications::create(), this))
{
    // As a child, the backend is deleted by QObject's destructor, after the destructor body here
    // has deleted the services.
    m_backend->setParent(this);
    connect(m_configuration, &RemoteConfiguration::stored, m_vpn, &VpnConnection::takeNewConfiguration);
    connect(m_vpn, &VpnConnection::notice, this, &AppServices::notice);
    connect(m_account, &AccountSession::notice, this, &AppServices::notice);
    newest = this;
}

AppServices::~AppServices()
{
    // The services go before the backend: calls still waiting on it end as it goes, and
    // must find their service gone rather than half-destroyed.
    delete m_notices;
    delete m_vpn;
    delete m_account;
    delete m_configuration;
}

AppServices *AppServices::current()
{
    return newest;
}

QCoro::Task<> AppServices::startUp()
{
    auto *store = PreferenceStore::instance();
    // Connected before the store opens, so a signal sent during opening still reaches the user.
    connect(store, &PreferenceStore::keystoreUnavailable, this,
            [this] { emit notice(translated(QStringLiteral("no_secure_storage"))); });
    co_await store->open();
    m_account->restore();
    m_vpn->leakProtection()->load();
    m_vpn->settings()->load();
    m_vpn->splitTunnel()->load();
    m_configuration->readVersion();
    m_configuration->fetch(0);  // goes on in the background
    m_vpn->follow();
    // The services may be destroyed while the account check is awaited; m_vpn may be touched
    // afterwards only if they still exist.
    const QPointer<AppServices> alive(this);
    auto checking = m_account->check();
    co_await std::move(checking);
    if (!alive)
        co_return;
    co_await m_vpn->initialize();
}
