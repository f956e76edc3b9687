#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include "app_engine.h"
#include "app_locale.h"
#include "app_settings.h"
#include "controller_registry.h"
#include "custom_theme.h"
#include "debug_log.h"
#include "home_logic.h"
#include "http_client_setup.h"
#include "host_channel.h"
#include "verification_channel.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

struct LookOptions {
    QString screenshotPath;  // render the window to this PNG once started, then quit
    int tab = 0;
};

LookOptions parseLookOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmora VPN"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("Save the window to PNG <file> once started, then quit."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("tab"), QStringLiteral("Show home tab <n> (0-2) first."), QStringLiteral("n")});
    parser.process(arguments);
    return LookOptions{parser.value(QStringLiteral("screenshot")), parser.value(QStringLiteral("tab")).toInt()};
}

// On the desktop this process is the host of the program's channel.
void registerHostHandlers(QQuickWindow *window)
{
    HostChannel::instance()->setHandler(
        VerifyChannel::channelName,
        [window](const QString &method, const QVariant &) -> QCoro::Task<ChannelReply> {
            if (method != u"moveTaskToBack")
                co_return ChannelReply::error(QStringLiteral("unknown method ") + method);
            window->showMinimized();
            co_return ChannelReply::ok();
        });
}

void saveScreenshotAndQuit(QQuickWindow *window, const LookOptions &options)
{
    if (auto *home = ControllerRegistry::instance()->find<HomeLogic>())
        home->switchTab(options.tab);
    // Give the page a moment to lay out and load its pictures after the switch.
    QTimer::singleShot(600, window, [window, path = options.screenshotPath] {
        const bool saved = window->grabWindow().save(path);
        debugLog(saved ? QStringLiteral("screenshot saved to ") + path
                       : QStringLiteral("could not save the screenshot to ") + path);
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

}  // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("velmora-vpn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora VPN"));

    const QStringList arguments = AppSettings::instance().applyArguments(QCoreApplication::arguments());
    const LookOptions look = parseLookOptions(arguments);

    configureHttpClient(&app);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppLocale::instance()->install();
    Theme::instance()->followSystem();

    QQmlApplicationEngine engine;
    prepareEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Velmora/Main.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        debugLog(QStringLiteral("the window could not be created"));
        return 1;
    }

    attachWindow(window);
    registerHostHandlers(window);

    if (!look.screenshotPath.isEmpty()) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window,
                         [window, look] { saveScreenshotAndQuit(window, look); },
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    return app.exec();
}
