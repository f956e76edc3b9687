#include <QCommandLineParser>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app_engine.h"
#include "app_locale.h"
#include "app_services.h"
#include "base/app_settings.h"
#include "base/debug_log.h"
#include "base/memory_tuning.h"
#include "base/startup_trace.h"
#include "command_line.h"
#include "controller_registry.h"
#include "home_logic.h"
#include "host_channel.h"
#include "http_client_setup.h"
#include "page_stack.h"
#include "platform/single_instance.h"
#include "tray_host.h"
#include "tray_model.h"
#include "tray_widgets.h"
#include "verification_channel.h"
#include "window_activity.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

struct LookOptions {
    QString screenshotPath;  // render the window to this PNG once started, then quit
    int tab = 0;
    QString page;                     // push this page once the window is up
    QVariant pageArgument;            // with this argument (from JSON)
    bool afterConfiguration = false;  // wait for the remote configuration first
    bool hidden = false;              // start in the tray (the autostart entry asks for it)
};

// Says in the log which provider this build serves, or plainly that it serves none.
void logProvider()
{
    const AppSettings &settings = AppSettings::instance();
    if (!settings.profileProblems().isEmpty())
        debugLog(QStringLiteral("the operator profile was not taken: ") + settings.profileProblems().join(u"; "));
    if (!settings.profileName().isEmpty())
        debugLog(QStringLiteral("operator profile: ") + settings.profileName());
    if (!settings.providerConfigured())
        debugLog(QStringLiteral("no provider is configured: this build has no operator profile and no key for the "
                                "remote configuration, so no provider's servers can be used"));
}

LookOptions parseLookOptions(const QStringList &arguments)
{
    // --help, --version, --import and the commands never get here (see CommandLine::wanted).
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("screenshot"),
                      QStringLiteral("Save the window to PNG <file> once started, then quit."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("tab"), QStringLiteral("Show home tab <n> (0-2) first."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("page"), QStringLiteral("Open the page <type> once the window is up."),
                      QStringLiteral("type")});
    parser.addOption({QStringLiteral("page-argument"),
                      QStringLiteral("Open the page with <json> as its argument (e.g. a mail's route)."),
                      QStringLiteral("json")});
    parser.addOption(
        {QStringLiteral("after-configuration"),
         QStringLiteral("Take the screenshot once the remote configuration has been read (or every mirror failed).")});
    parser.addOption({QStringLiteral("hidden"),
                      QStringLiteral("Start in the tray without showing the window (minimised without a tray).")});
    parser.process(arguments);
    LookOptions options{parser.value(QStringLiteral("screenshot")),
                        parser.value(QStringLiteral("tab")).toInt(),
                        parser.value(QStringLiteral("page")),
                        {},
                        parser.isSet(QStringLiteral("after-configuration")),
                        parser.isSet(QStringLiteral("hidden"))};
    if (parser.isSet(QStringLiteral("page-argument"))) {
        QJsonParseError error;
        // Wrapped in an array so that any JSON value (a text, a number) is an argument.
        const QJsonDocument json = QJsonDocument::fromJson(
            "[" + parser.value(QStringLiteral("page-argument")).toUtf8() + "]", &error);
        if (error.error != QJsonParseError::NoError) {
            std::fprintf(stderr, "velmora-vpn: --page-argument is not JSON: %s\n", qPrintable(error.errorString()));
            std::exit(2);
        }
        options.pageArgument = json.array().first().toVariant();
    }
    return options;
}

// On the desktop this process is the host of the program's channel.
void registerHostHandlers(QQuickWindow *window)
{
    HostChannel::instance()->setHandler(
        VerifyChannel::channelName, [window](const QString &method, const QVariant &) -> QCoro::Task<ChannelReply> {
            if (method != u"moveTaskToBack")
                co_return ChannelReply::error(QStringLiteral("unknown method ") + method);
            window->showMinimized();
            co_return ChannelReply::ok();
        });
}

void saveScreenshotAndQuit(QQuickWindow *window, const LookOptions &options)
{
    auto *home = ControllerRegistry::instance()->find<HomeLogic>();
    if (home && options.afterConfiguration) {
        // Pages read what the configuration stored when they open, so wait for the walk
        // (a mirror can take its 3-second connect time-out; give up after 20 seconds).
        auto once = std::make_shared<bool>(false);
        auto proceed = [window, options, once] {
            if (std::exchange(*once, true))
                return;
            LookOptions rest = options;
            rest.afterConfiguration = false;
            saveScreenshotAndQuit(window, rest);
        };
        QObject::connect(home, &HomeLogic::remoteConfigurationFinished, window, proceed);
        QTimer::singleShot(20000, window, proceed);
        return;
    }
    if (home)
        home->switchTab(options.tab);
    if (!options.page.isEmpty())
        PageStack::instance()->push(options.page, options.pageArgument);
    // Give the page a moment to lay out and load its pictures after the switch.
    QTimer::singleShot(600, window, [window, path = options.screenshotPath] {
        const bool saved = window->grabWindow().save(path);
        debugLog(saved ? QStringLiteral("screenshot saved to ") + path
                       : QStringLiteral("could not save the screenshot to ") + path);
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

// What a later start asks the running copy to do.
QJsonObject handOverRequest(const LookOptions &options)
{
    QJsonObject request{{QStringLiteral("show"), !options.hidden}};
    if (!options.page.isEmpty()) {
        request.insert(QStringLiteral("page"), options.page);
        request.insert(QStringLiteral("pageArgument"), QJsonValue::fromVariant(options.pageArgument));
    }
    return request;
}

void followLaterStarts(SingleInstance *instance, QQuickWindow *window)
{
    QObject::connect(instance, &SingleInstance::requested, window, [window](const QJsonObject &request) {
        debugLog(QStringLiteral("a later start handed over: ") + QJsonDocument(request).toJson(QJsonDocument::Compact));
        if (request.value(QStringLiteral("show")).toBool())
            WindowActivity::bringToFront(window);
        const QString page = request.value(QStringLiteral("page")).toString();
        if (!page.isEmpty())
            PageStack::instance()->push(page, request.value(QStringLiteral("pageArgument")).toVariant());
    });
}

}  // namespace

int main(int argc, char *argv[])
{
    tuneMemoryAllocator();  // before any thread allocates
    // A command line run needs no display: it is told apart before any window is thought of.
    StartupTrace::mark("main");
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    if (CommandLine::wanted(rawArguments))
        return CommandLine::run(argc, argv);

    // The tray icon and its menu are widgets, which need a QApplication from the tray's
    // library; a run that can never show a tray is a QGuiApplication and never loads Qt
    // Widgets. On a desktop it is a QApplication even without a tray yet: the panel may
    // come after the program.
    std::unique_ptr<QGuiApplication> application;
    if (TrayHost::possible(rawArguments))
        application = TrayWidgets::makeApplication(argc, argv);
    const bool trayPossible = application != nullptr;
    if (!application)
        application = std::make_unique<QGuiApplication>(argc, argv);
    QGuiApplication &app = *application;
    setApplicationIdentity();
    StartupTrace::mark("application object");

    const QStringList arguments = AppSettings::instance().applyArguments(QCoreApplication::arguments());
    const LookOptions look = parseLookOptions(arguments);
    // The probe library reads the file of its candidates from the environment.
    if (const QString pool = AppSettings::instance().probePool(); !pool.isEmpty())
        qputenv("VELMORA_PROBE_POOL", pool.toLocal8Bit());

    // Screenshots and offscreen runs stand alone: they never hand over to the user's
    // running copy, never stop a later start, and never wait for a tray.
    const bool desktopRun = look.screenshotPath.isEmpty() && QGuiApplication::platformName() != u"offscreen";
    SingleInstance *instance = nullptr;
    if (desktopRun) {
        instance = SingleInstance::create(&app);
        switch (instance->claim(handOverRequest(look))) {
        case SingleInstance::Outcome::handedOver:
            return 0;
        case SingleInstance::Outcome::failed:
            std::fprintf(stderr, "velmora-vpn: another copy is running but does not answer on %s\n",
                         qPrintable(instance->address()));
            return 1;
        case SingleInstance::Outcome::unguarded:
        case SingleInstance::Outcome::running:
            break;
        }
    }
    StartupTrace::mark("arguments, settings, single instance");
    const bool trayWanted = desktopRun && trayPossible;
    const bool withTray = trayWanted && TrayHost::present();
    StartupTrace::mark("tray host asked");
    logProvider();  // this copy runs: say which provider it serves

    configureHttpClient(&app);
    StartupTrace::mark("HTTP client");
    prepareLookAndLanguage();
    StartupTrace::mark("look and language");
    // The services come before any page: the central controller and the tray share them.
    auto *services = new AppServices(&app);
    StartupTrace::mark("services");

    // Qt Quick keeps the decoded copy of every picture after uploading it as a texture, to
    // upload it again for another window. The program has one window for its whole run, and
    // its textures outlive hiding it to the tray: the copies go once uploaded (the VPN tab's
    // picture alone is 0.9 MiB). Tests leave this alone, since they make windows one after
    // another from the same pictures. A value set by the user stays.
    if (!qEnvironmentVariableIsSet("QSG_TRANSIENT_IMAGES"))
        qputenv("QSG_TRANSIENT_IMAGES", "1");
    QQmlApplicationEngine engine;
    prepareEngine(engine);
    StartupTrace::mark("QML engine");
    if (look.hidden)
        engine.setInitialProperties({{QStringLiteral("visible"), false}});
    engine.load(QUrl(QStringLiteral("qrc:/Velmora/Main.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                  : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        debugLog(QStringLiteral("the window could not be created"));
        return 1;
    }
    StartupTrace::mark("window and first page made");
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [] { StartupTrace::mark("first frame"); },
        Qt::SingleShotConnection);

    attachWindow(window);
    registerHostHandlers(window);

    auto *tray = new TrayModel(services->vpn(), window, &app);
    QObject::connect(AppLocale::instance(), &AppLocale::changed, tray, &TrayModel::retranslate);
    const auto showTrayIcon = [tray, &app] {
        if (TrayWidgets::showIcon(tray, &app))
            tray->setHidesOnClose(true);
    };
    if (withTray) {
        showTrayIcon();
    } else if (trayWanted) {
        // Started before the panel (an autostart at login): the icon comes when it does.
        auto *host = new TrayHost(&app);
        QObject::connect(host, &TrayHost::appeared, &app, [host, showTrayIcon] {
            debugLog(QStringLiteral("a tray appeared"));
            showTrayIcon();
            host->deleteLater();
        });
    }
    if (instance) {
        followLaterStarts(instance, window);
        CommandLine::serve(instance, services->vpn());
    }
    StartupTrace::mark("tray and command channel");
    if (look.hidden) {
        // No frame is drawn while hidden, so the controllers' ready steps (the start-up
        // sequence that follows the tunnel) run now. Without a tray it starts minimised.
        if (!withTray)
            window->showMinimized();
        QMetaObject::invokeMethod(ControllerRegistry::instance(), &ControllerRegistry::frameRendered,
                                  Qt::QueuedConnection);
    }

    if (!look.screenshotPath.isEmpty()) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [window, look] { saveScreenshotAndQuit(window, look); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    } else if (!look.page.isEmpty()) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [look] { PageStack::instance()->push(look.page, look.pageArgument); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    return app.exec();
}
