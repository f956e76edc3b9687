// bench-connected-idle --entry HOST:PORT#NAME [--idle-ms N] [--window shown|hidden|minimised]
//
// Runs the program's window in this process (harness/program_setup.h), waits for the
// remote configuration, chooses the server ENTRY as the server list would, presses the
// connect button's action and waits for "connected". Then it sits on the VPN tab with the
// glow ring running (or with the window hidden to the tray or minimised) and prints the
// CPU time the process used over N milliseconds:
//   idle_cpu_ms=<ms> idle_ms=<N> glow_ring=<running|stopped> window=<shown|hidden|minimised>
// and disconnects. Needs the tunnel service (VELMORA_TUNNEL_SOCKET) and the mirrors
// (VELMORA_MIRRORS, VELMORA_CA_FILE) of a stand-in stack; exits 1 with a reason otherwise.
#include "base/memory_tuning.h"
#include "proc_stats.h"

#include <QCommandLineParser>
#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <chrono>
#include <cstdio>

#include "app_engine.h"
#include "base/app_settings.h"
#include "base/signal_wait.h"
#include "controller_registry.h"
#include "home_logic.h"
#include "program_setup.h"
#include "quick_items.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "vpn_connection.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace std::chrono_literals;

namespace {

constexpr auto configurationWait = 30s;  // the mirror walk, with its time-outs
constexpr auto stageWait = 30s;
constexpr auto settleTime = 1s;  // after connecting, as bench-launch waits after the first frame

int failWith(const char *reason)
{
    std::fprintf(stderr, "bench-connected-idle: %s\n", reason);
    return 1;
}

// Waits until the tunnel reports the stage, or gives up after stageWait.
QCoro::Task<bool> reachStage(HomeLogic *home, QString code)
{
    while (tunnelStageCode(home->stage()) != code) {
        SignalWait changed(home, &HomeLogic::stageChanged, stageWait);
        if (!co_await changed)
            co_return false;
    }
    co_return true;
}

QCoro::Task<int> connectAndMeasure(QQuickWindow *window, QString entry, int idleMs, QString windowState)
{
    // The home logic's start-up runs after the first frame and ends with the mirror walk.
    auto *home = ControllerRegistry::instance()->find<HomeLogic>();
    if (!home)
        co_return failWith("the home logic is not registered");
    SignalWait configured(home, &HomeLogic::remoteConfigurationFinished, configurationWait);
    const bool walked = co_await configured;
    if (!walked || PreferenceStore::instance()->readText(PrefKey::configKey).isEmpty())
        co_return failWith("no remote configuration was loaded");

    // What choosing a server on the server list does.
    auto choosing = home->vpn()->choose(entry);
    co_await std::move(choosing);

    home->toggle();
    auto connected = reachStage(home, QStringLiteral("connected"));
    if (!co_await std::move(connected))
        co_return failWith("the tunnel did not connect");

    // Hidden as closing with a tray hides it, or minimised as the title bar's button does.
    if (windowState == u"hidden")
        window->hide();
    else if (windowState == u"minimised")
        window->showMinimized();
    auto settled = QCoro::sleepFor(settleTime);
    co_await std::move(settled);
    const QQuickItem *ring = findQuickItem(window->contentItem(), QStringLiteral("glowRing"));
    const bool ringRuns = ring && ring->isVisible();
    const double before = ProcStats::ownCpuMs();
    auto idle = QCoro::sleepFor(std::chrono::milliseconds(idleMs));
    co_await std::move(idle);
    const double used = ProcStats::ownCpuMs() - before;
    std::printf("idle_cpu_ms=%.3f idle_ms=%d glow_ring=%s window=%s\n", used, idleMs, ringRuns ? "running" : "stopped",
                qPrintable(windowState));
    std::fflush(stdout);

    home->toggle();
    auto disconnected = reachStage(home, QStringLiteral("disconnected"));
    if (!co_await std::move(disconnected))
        co_return failWith("the tunnel did not disconnect");
    co_return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    tuneMemoryAllocator();  // as the program does first
    QGuiApplication app(argc, argv);
    setApplicationIdentity();

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("entry"),
                      QStringLiteral("The server to connect to, as the server list stores it."),
                      QStringLiteral("entry")});
    parser.addOption({QStringLiteral("idle-ms"), QStringLiteral("How long to measure."), QStringLiteral("ms"),
                      QStringLiteral("10000")});
    parser.addOption({QStringLiteral("window"), QStringLiteral("shown, hidden (to the tray) or minimised."),
                      QStringLiteral("state"), QStringLiteral("shown")});
    parser.process(AppSettings::instance().applyArguments(QCoreApplication::arguments()));
    const QString entry = parser.value(QStringLiteral("entry"));
    if (entry.isEmpty())
        return failWith("--entry is required");
    const QString windowState = parser.value(QStringLiteral("window"));
    if (!QStringList{QStringLiteral("shown"), QStringLiteral("hidden"), QStringLiteral("minimised")}.contains(
            windowState))
        return failWith("--window must be shown, hidden or minimised");

    QQmlApplicationEngine engine;
    QQuickWindow *window = loadProgram(engine);
    if (!window)
        return failWith("the window could not be made");

    auto run = [](QQuickWindow *w, QString e, int ms, QString state) -> QCoro::Task<> {
        auto measuring = connectAndMeasure(w, std::move(e), ms, std::move(state));
        QCoreApplication::exit(co_await std::move(measuring));
    };
    run(window, entry, parser.value(QStringLiteral("idle-ms")).toInt(), windowState);
    return app.exec();
}
