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

namespace {

// Qt Quick packs small pictures (the icons) into one texture atlas, by default the
// window's size rounded up to powers of two: 512 x 1024 for our window, 2 MiB that Mesa's
// software rasteriser allocates and fills at the first frame for the first screen's seven
// icons of 18 to 50 pixels. 256 x 256 leaves room for the icons of every page; a picture
// that finds none gets a texture of its own, as larger ones always do. Drawn the same;
// read when the first frame sets up the scene graph. A size set by the user stays.
void limitTextureAtlas()
{
    if (qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") || qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT"))
        return;
    qputenv("QSG_ATLAS_WIDTH", "256");
    qputenv("QSG_ATLAS_HEIGHT", "256");
}

// Qt Quick's threaded render loop draws on a thread of its own; to set it up on X it first
// makes a throw-away OpenGL context and an offscreen surface on the UI thread, 15 to 20 ms
// before the first frame on Mesa's software rasteriser. The pages' animations run on the UI
// thread in either loop, so a render thread buys this window nothing: it renders on the UI
// thread ("basic"), as Qt Quick does offscreen. Read when the first window is made. A loop
// set by the user stays.
void renderOnUiThread()
{
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
}

}  // namespace

void prepareEngine(QQmlEngine &engine)
{
    limitTextureAtlas();
    renderOnUiThread();
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Pages fetch nothing themselves (a mail body's images above all); the engine owns it.
    static OfflineNetworkFactory offline;  // not owned by the engine; one serves every engine
    engine.setNetworkAccessManagerFactory(&offline);
    loadAppFont();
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
