// bench-launch [--settle-ms N] [--idle-ms N] [--log FILE] [--ready-text TEXT]... -- PROGRAM [ARGS...]
//
// Starts PROGRAM offscreen and measures, on one line:
//   first_frame_ms  process start until Qt Quick reports its first frame rendered
//   ready_ms        process start until every --ready-text has appeared in its standard
//                   error (the first frame when none is given); the settling starts then
//   rss_kib hwm_kib VmRSS and VmHWM once the window has settled (--settle-ms after that frame)
//   idle_cpu_ms     CPU time (user + system) used over the following --idle-ms
// then stops PROGRAM. The first frame is read from Qt's own render-loop timing log
// (qt.scenegraph.time.renderloop), which Qt writes after a frame is rendered and swapped:
// it needs no hook in the program and means the same for every Qt Quick program.
#include "proc_stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>

namespace {

struct Options {
    int settleMs = 1000;
    int idleMs = 0;
    QString logPath;
    QStringList readyTexts;
    QString program;
    QStringList arguments;
};

bool parse(const QStringList &args, Options *options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--" && i + 1 < args.size()) {
            options->program = args[i + 1];
            options->arguments = args.mid(i + 2);
            return true;
        }
        if (i + 1 >= args.size())
            return false;
        if (arg == u"--settle-ms")
            options->settleMs = args[++i].toInt();
        else if (arg == u"--idle-ms")
            options->idleMs = args[++i].toInt();
        else if (arg == u"--log")
            options->logPath = args[++i];
        else if (arg == u"--ready-text")
            options->readyTexts << args[++i];
        else
            return false;
    }
    return false;
}

void fail(QProcess &process, const char *why)
{
    std::fprintf(stderr, "bench-launch: %s\n", why);
    process.kill();
    process.waitForFinished(5000);
    QCoreApplication::exit(1);
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        std::fprintf(stderr,
                     "usage: bench-launch [--settle-ms N] [--idle-ms N] [--log FILE] [--ready-text TEXT]... -- "
                     "PROGRAM [ARGS...]\n");
        return 2;
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());

    QFile log(options.logPath.isEmpty() ? QProcess::nullDevice() : options.logPath);
    log.open(QIODevice::WriteOnly | QIODevice::Truncate);

    QElapsedTimer clock;
    double firstFrameMs = -1;
    double readyMs = -1;
    QStringList awaited = options.readyTexts;
    ProcStats::Memory memory;
    qint64 cpuBefore = 0;
    QByteArray pending;

    const auto finish = [&] {
        const qint64 cpuUsed = options.idleMs > 0 ? ProcStats::cpuMs(process.processId()) - cpuBefore : 0;
        std::printf("first_frame_ms=%.1f ready_ms=%.1f rss_kib=%lld hwm_kib=%lld idle_cpu_ms=%lld idle_ms=%d\n",
                    firstFrameMs, readyMs, memory.rssKib, memory.hwmKib, cpuUsed, options.idleMs);
        std::fflush(stdout);
        QObject::disconnect(&process, &QProcess::finished, nullptr, nullptr);  // stopping it is expected now
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        QCoreApplication::exit(0);
    };
    const auto settled = [&] {
        memory = ProcStats::memory(process.processId());
        cpuBefore = ProcStats::cpuMs(process.processId());
        QTimer::singleShot(options.idleMs, &app, finish);
    };

    QObject::connect(&process, &QProcess::readyReadStandardError, &app, [&] {
        const QByteArray bytes = process.readAllStandardError();
        log.write(bytes);
        if (readyMs >= 0)
            return;
        pending += bytes;
        const double now = clock.nsecsElapsed() / 1e6;
        if (firstFrameMs < 0 && pending.toLower().contains("frame rendered"))
            firstFrameMs = now;
        awaited.removeIf([&](const QString &text) { return pending.contains(text.toUtf8()); });
        if (firstFrameMs >= 0 && awaited.isEmpty()) {
            readyMs = now;
            pending.clear();
            QTimer::singleShot(options.settleMs, &app, settled);
        }
    });
    QObject::connect(&process, &QProcess::finished, &app, [&] {
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            fail(process, "the program exited before it was measured");
    });
    QTimer::singleShot(60000, &app, [&] { fail(process, "not ready within 60 s"); });

    clock.start();
    process.start(options.program, options.arguments);
    return app.exec();
}
