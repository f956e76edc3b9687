/*
 * Sits between the page and the settings objects behind the VPN connection: property reads go
 * straight to them, page actions write to them, and their change signals come back as this
 * controller's own. The constructor takes those objects, onInit gives the QML engine its icon
 * provider, and onReady starts reading the installed apps on a pool thread. Only the search text
 * and the reading flag are kept here.
 */
#include "split_tunnel_logic.h"

#include <QCoroFuture>
#include <QQmlEngine>
#include <QtConcurrent>

#include "app_icon_provider.h"
#include "app_locale.h"
#include "app_services.h"
#include "desktop_apps.h"
#include "leak_protection_settings.h"
#include "split_tunnel_settings.h"
#include "vpn_connection.h"

SplitTunnelLogic::SplitTunnelLogic(QObject *parent)
    : Controller(parent)
    , m_model(new DesktopAppModel(this))
{
    // Taken at once: the page binds to the mode before the controller is registered.
    AppServices *services = AppServices::current();
    // Both settings pointers stay null then, which is why the getters and actions below test them
    // first.
    if (!services)
        return;
    m_settings = services->vpn()->splitTunnel();
    m_leakProtection = services->vpn()->leakProtection();
    // One signal covers the mode and the chosen apps, so the model is updated before the page is
    // told to read again.
    connect(m_settings, &SplitTunnelSettings::changed, this, [this] {
        m_model->setChosen(m_settings->apps());
        emit choiceChanged();
    });
    connect(m_leakProtection, &LeakProtectionSettings::changed, this, &SplitTunnelLogic::blockingChanged);
    connect(m_settings, &SplitTunnelSettings::caughtChanged, this, &SplitTunnelLogic::caughtChanged);
    // The signal reports later changes only; the choice already made has to be copied once by
    // hand.
    m_model->setChosen(m_settings->apps());
}

void SplitTunnelLogic::onInit()
{
    // The engine belongs to the whole QML scene and owns the provider, so a page opened again
    // finds it there and adds no second one.
    if (QQmlEngine *engine = qmlEngine(this); engine && !engine->imageProvider(AppIconProvider::name))
        engine->addImageProvider(AppIconProvider::name, new AppIconProvider);
}

void SplitTunnelLogic::onReady()
{
    readApps();
    if (m_settings)
        m_settings->askCaught();  // at each opening of the page
}

int SplitTunnelLogic::caught() const
{
    return m_settings ? m_settings->caught() : -1;
}

QCoro::Task<> SplitTunnelLogic::readApps()
{
    // The controller may be destroyed while the coroutine waits. This local lives in the
    // coroutine's frame and turns null, so no member is touched after that.
    const QPointer<SplitTunnelLogic> alive(this);
    const QStringList folders = DesktopApps::applicationFolders();
    const QString locale = AppLocale::instance() ? AppLocale::instance()->name() : QString();
    QFuture<QList<DesktopApp>> reading = QtConcurrent::run(DesktopApps::scan, folders, locale);
    const QList<DesktopApp> apps = co_await reading;
    if (!alive)
        co_return;  // the page was left meanwhile
    // The list is filled before the flag drops, so a page reacting to readingChanged finds the
    // apps in place.
    m_model->setApps(apps);
    m_reading = false;
    emit readingChanged();
}

QString SplitTunnelLogic::mode() const
{
    return m_settings ? m_settings->mode() : SplitTunnelSettings::off;
}

int SplitTunnelLogic::chosenCount() const
{
    return m_settings ? int(m_settings->apps().size()) : 0;
}

void SplitTunnelLogic::setSearch(const QString &search)
{
    // Setting the same text again neither filters the model anew nor emits a signal.
    if (search == m_search)
        return;
    m_search = search;
    m_model->setQuery(search);
    emit searchChanged();
}

bool SplitTunnelLogic::isBlocking() const
{
    return m_leakProtection && m_leakProtection->blockWithoutTunnel();
}

void SplitTunnelLogic::chooseMode(const QString &mode)
{
    if (m_settings)
        m_settings->setMode(mode);
}

void SplitTunnelLogic::toggleApp(const QString &id)
{
    if (m_settings)
        m_settings->setChosen(id, !m_settings->isChosen(id));
}
