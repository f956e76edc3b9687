// bench-launch [--settle-ms N] [--idle-ms N] [--log FILE] [--ready-text TEXT]... [--x-display] [--tree]
//              -- PROGRAM [ARGS...]
//
// Starts PROGRAM offscreen (with --x-display: on the X server of $DISPLAY) and measures, on one line:
//   first_frame_ms  process start until Qt Quick reports its first frame rendered
//   mapped_ms       with --x-display: process start until a top-level window is mapped on the
//                   X server (-1 otherwise)
//   shown_ms        the window shown: the first frame offscreen; on X the first frame drawn and
//                   swapped once a window is mapped (Qt's no-op pass before its renderer
//                   exists, logged as a frame of 0 ms, is not one)
//   ready_ms        process start until every --ready-text has appeared in its standard
//                   error (the first frame when none is given); the settling starts then
//   rss_kib hwm_kib VmRSS and VmHWM once the window has settled (--settle-ms after that frame);
//                   with --tree summed over the process and all its descendants
//   idle_cpu_ms     CPU time (user + system) used over the following --idle-ms
// then stops PROGRAM. The first frame is read from Qt's own render-loop timing log
// (qt.scenegraph.time.renderloop), which Qt writes after a frame is rendered and swapped:
// it needs no hook in the program and means the same for every Qt Quick program.
#include "proc_stats.h"
#include "x_map_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

struct Options {
    int settleMs = 1000;
    int idleMs = 0;
    QString logPath;
    QStringList readyTexts;
    bool xDisplay = false;
    bool tree = false;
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
        if (arg == u"--x-display") {
            options->xDisplay = true;
            continue;
        }
        if (arg == u"--tree") {
            options->tree = true;
            continue;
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
                     "usage: bench-launch [--settle-ms N] [--idle-ms N] [--log FILE] [--ready-text TEXT]... "
                     "[--x-display] [--tree] -- PROGRAM [ARGS...]\n");
        return 2;
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               options.xDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());

    QFile log(options.logPath.isEmpty() ? QProcess::nullDevice() : options.logPath);
    log.open(QIODevice::WriteOnly | QIODevice::Truncate);

    QElapsedTimer clock;
    double firstFrameMs = -1;
    double mappedMs = -1;
    double shownMs = -1;
    double readyMs = -1;
    QStringList awaited = options.readyTexts;
    ProcStats::Memory memory;
    qint64 cpuBefore = 0;
    QByteArray pending;
    QByteArray lines;
    // What Qt's threaded render loop logs for its first pass after an expose, before its
    // renderer exists: nothing is drawn or swapped then (Qt 5 and Qt 6 word it alike).
    static constexpr char noOpFrame[] = "in 0ms, sync=0, render=0, swap=0";

    const auto finish = [&] {
        const qint64 cpuUsed = options.idleMs > 0 ? ProcStats::cpuMs(process.processId()) - cpuBefore : 0;
        std::printf("first_frame_ms=%.1f mapped_ms=%.1f shown_ms=%.1f ready_ms=%.1f rss_kib=%lld hwm_kib=%lld "
                    "idle_cpu_ms=%lld idle_ms=%d\n",
                    firstFrameMs, mappedMs, shownMs, readyMs, memory.rssKib, memory.hwmKib, cpuUsed, options.idleMs);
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
        memory = options.tree ? ProcStats::treeMemory(process.processId()) : ProcStats::memory(process.processId());
        cpuBefore = ProcStats::cpuMs(process.processId());
        QTimer::singleShot(options.idleMs, &app, finish);
    };

    QObject::connect(&process, &QProcess::readyReadStandardError, &app, [&] {
        const QByteArray bytes = process.readAllStandardError();
        const double now = clock.nsecsElapsed() / 1e6;
        // Whole lines only: a line may come in two reads.
        lines += bytes;
        const qsizetype lastEnd = lines.lastIndexOf('\n');
        const QByteArrayList complete = lastEnd < 0 ? QByteArrayList() : lines.left(lastEnd).split('\n');
        lines.remove(0, lastEnd + 1);
        // Each line in the log with the moment it was read, in ms after the start.
        for (const QByteArray &line : complete)
            log.write(QByteArray::number(now, 'f', 1).rightJustified(8) + ' ' + line + '\n');
        if (readyMs >= 0)
            return;
        pending += bytes;
        for (const QByteArray &line : complete) {
            if (!line.toLower().contains("frame rendered"))
                continue;
            if (firstFrameMs < 0)
                firstFrameMs = now;
            if (shownMs < 0 && (!options.xDisplay || (mappedMs >= 0 && !line.contains(noOpFrame))))
                shownMs = now;
        }
        awaited.removeIf([&](const QString &text) { return pending.contains(text.toUtf8()); });
        if (shownMs >= 0 && awaited.isEmpty()) {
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

    std::unique_ptr<XMapWatch> mapWatch;
    if (options.xDisplay) {
        mapWatch = std::make_unique<XMapWatch>([&] { mappedMs = clock.nsecsElapsed() / 1e6; });
        if (!mapWatch->connected()) {
            std::fprintf(stderr, "bench-launch: no X server on DISPLAY=%s\n", qgetenv("DISPLAY").constData());
            return 1;
        }
    }

    clock.start();
    process.start(options.program, options.arguments);
    return app.exec();
}
