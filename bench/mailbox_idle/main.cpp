// bench-mailbox-idle [--idle-ms N]
//
// Runs the program's window in this process (harness/program_setup.h), opens the
// temporary mailbox and measures the CPU it uses while nobody touches it: first with
// receiving off (nothing may wake the program), then with receiving on (the poll every
// five seconds and its progress bar). Prints off_cpu_ms=… on_cpu_ms=… idle_ms=….
// The mailbox service is VELMORA_MAIL_API (the stand-in stack's).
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
#include "page_stack.h"
#include "program_setup.h"
#include "temp_mail_logic.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
constexpr int settleMs = 2000;  // the page built, its domain list and first answers in

// Calls `then` with the CPU milliseconds used over the next `idleMs` (to the nanosecond: the
// goal for receiving off, 0.05 % of 10 s, is half a clock tick).
void measureIdle(QObject *context, int idleMs, std::function<void(double)> then)
{
    const double before = ProcStats::ownCpuMs();
    QTimer::singleShot(idleMs, context, [before, then = std::move(then)] { then(ProcStats::ownCpuMs() - before); });
}
}  // namespace

int main(int argc, char *argv[])
{
    tuneMemoryAllocator();  // as the program does first
    QGuiApplication app(argc, argv);
    setApplicationIdentity();
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("idle-ms"), QStringLiteral("Length of each measurement."), QStringLiteral("ms"),
                      QStringLiteral("10000")});
    parser.process(AppSettings::instance().applyArguments(QCoreApplication::arguments()));
    const int idleMs = parser.value(QStringLiteral("idle-ms")).toInt();

    QQmlApplicationEngine engine;
    QQuickWindow *window = loadProgram(engine);
    if (!window)
        return 1;

    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&app, idleMs] {
            PageStack::instance()->push(QStringLiteral("TempMailPage"));
            QTimer::singleShot(settleMs, &app, [&app, idleMs] {
                measureIdle(&app, idleMs, [&app, idleMs](double offMs) {
                    auto *mailbox = ControllerRegistry::instance()->find<TempMailLogic>();
                    if (!mailbox || mailbox->receiving()) {
                        std::fprintf(stderr, "the mailbox page is not open, or already receiving\n");
                        return QCoreApplication::exit(1);
                    }
                    mailbox->startListen();
                    QTimer::singleShot(settleMs, &app, [&app, idleMs, offMs, mailbox] {
                        measureIdle(&app, idleMs, [idleMs, offMs, mailbox](double onMs) {
                            std::printf("off_cpu_ms=%.3f on_cpu_ms=%.3f idle_ms=%d receiving=%d\n", offMs, onMs, idleMs,
                                        int(mailbox->receiving()));
                            std::fflush(stdout);
                            QCoreApplication::exit(0);
                        });
                    });
                });
            });
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    return app.exec();
}
