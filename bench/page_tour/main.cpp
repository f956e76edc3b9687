// bench-page-tour [--rounds N] [--pages Kind,Kind...]
//
// Runs the program's window in this process (harness/program_setup.h) and
// visits every page again and again: each home tab in turn and back to the first, then
// each pushed page kind given with --pages (pushed, then back). Prints the resident
// memory after start-up and after each round, so growth across rounds shows a leak.
#include "base/memory_tuning.h"
#include "proc_stats.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app_engine.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "home_logic.h"
#include "page_stack.h"
#include "program_setup.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

constexpr int homeTabCount = 3;
constexpr int stepMs = 150;     // time for a page to build, render and settle
constexpr int settleMs = 1000;  // after the first frame, as bench-launch waits

qint64 rssKib()
{
    return ProcStats::memory(QCoreApplication::applicationPid()).rssKib;
}

// Where start-up memory and time go: the resident size and the CPU time used so far,
// after each step of the program's set-up.
void noteStage(const char *stage)
{
    std::printf("stage=%s rss_kib=%lld cpu_ms=%lld\n", stage, rssKib(),
                ProcStats::cpuMs(QCoreApplication::applicationPid()));
}

// One visit after another, each given time to render before the next.
class Tour : public QObject
{
public:
    Tour(QQmlEngine &engine, QStringList pageKinds, int rounds)
        : m_engine(engine)
        , m_pageKinds(std::move(pageKinds))
        , m_rounds(rounds)
    {
    }

    void start()
    {
        std::printf("startup_rss_kib=%lld\n", rssKib());
        for (int round = 1; round <= m_rounds; ++round) {
            for (int tab = 1; tab <= homeTabCount; ++tab)
                m_steps.append(
                    [tab] { ControllerRegistry::instance()->find<HomeLogic>()->switchTab(tab % homeTabCount); });
            for (const QString &kind : m_pageKinds) {
                m_steps.append([kind] { PageStack::instance()->push(kind); });
                m_steps.append([] { PageStack::instance()->back(); });
            }
            // What the pages left behind is read once the JavaScript heap has been collected:
            // garbage waiting for the next collection is not a leak, and would hide one.
            m_steps.append([this] { m_engine.collectGarbage(); });
            m_steps.append([round] { std::printf("round=%d rss_kib=%lld\n", round, rssKib()); });
        }
        next();
    }

private:
    void next()
    {
        if (m_steps.isEmpty()) {
            std::fflush(stdout);
            QCoreApplication::exit(0);
            return;
        }
        m_steps.takeFirst()();
        QTimer::singleShot(stepMs, this, [this] { next(); });
    }

    QQmlEngine &m_engine;
    QStringList m_pageKinds;
    int m_rounds;
    QList<std::function<void()>> m_steps;
};

}  // namespace

int main(int argc, char *argv[])
{
    tuneMemoryAllocator();  // as the program does first
    QGuiApplication app(argc, argv);
    setApplicationIdentity();

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Visit every page <n> times."), QStringLiteral("n"),
                      QStringLiteral("10")});
    parser.addOption({QStringLiteral("pages"), QStringLiteral("Pushed page kinds to visit."), QStringLiteral("kinds")});
    parser.process(AppSettings::instance().applyArguments(QCoreApplication::arguments()));

    QQmlApplicationEngine engine;
    QQuickWindow *window = loadProgram(engine, noteStage);
    if (!window)
        return 1;

    Tour tour(engine, parser.value(QStringLiteral("pages")).split(u',', Qt::SkipEmptyParts),
              parser.value(QStringLiteral("rounds")).toInt());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &tour,
        [&tour] {
            noteStage("first_frame");
            QTimer::singleShot(settleMs, &tour, [&tour] { tour.start(); });
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    return app.exec();
}
