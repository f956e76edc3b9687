/*
 * Sets the application's names, look and language, prepares a QML engine, and ties a window to the
 * framework's singletons. The style has to be chosen before any QML that imports the controls is
 * loaded, because Qt Quick Controls cannot change it afterwards. Later locale and size changes
 * arrive through the signal connections made here.
 */
#include "app_engine.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include "app_locale.h"
#include "asset_picture_provider.h"
#include "controller_registry.h"
#include "custom_theme.h"
#include "look/app_font.h"
#include "offline_network_factory.h"
#include "scaled_units.h"
#include "tinted_icon_provider.h"
#include "window_activity.h"

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("velmora-vpn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora VPN"));
}

void prepareLookAndLanguage()
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppLocale::instance()->install();
    Theme::instance()->followSystem();
}

void prepareEngine(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Pages fetch nothing themselves (a mail body's images above all); the engine owns it.
    static OfflineNetworkFactory offline;  // not owned by the engine; one serves every engine
    // Has to be set before the engine runs any QML.
    engine.setNetworkAccessManagerFactory(&offline);
    loadAppFont();
    // The engine takes ownership of its image providers, so they are not deleted here.
    engine.addImageProvider(QStringLiteral("tinted"), new TintedIconProvider);
    engine.addImageProvider(QStringLiteral("asset"), new AssetPictureProvider);
    QObject::connect(AppLocale::instance(), &AppLocale::changed, &engine, &QQmlEngine::retranslate);
}

void attachWindow(QQuickWindow *window)
{
    auto *units = ScaledUnits::instance();
    const auto followSize = [window, units] { units->setWindowSize(window->size()); };
    // The signals report only later changes, so the present size is applied once by hand.
    followSize();
    QObject::connect(window, &QWindow::widthChanged, units, followSize);
    QObject::connect(window, &QWindow::heightChanged, units, followSize);
    // With a threaded render loop frameSwapped comes from the render thread; the queued connection
    // runs frameRendered on the registry's own thread.
    QObject::connect(window, &QQuickWindow::frameSwapped, ControllerRegistry::instance(),
                     &ControllerRegistry::frameRendered, Qt::QueuedConnection);
    // Periodic work follows whether the user can see this window.
    WindowActivity::instance()->track(window);
}
