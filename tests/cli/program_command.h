#pragma once
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// One run of `velmora-vpn <command>` as a terminal starts it: no display of any kind, the
// test's home and session. Waited for without blocking the test's event loop, which may
// carry the window (or a scripted service) that answers it.
struct CommandRun {
    int exitCode = -1;  // -1: crashed or did not end in time
    QString out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
    // Where the program speaks to people: standard output when done, standard error on failure.
    QStringList lines() const { return (exitCode == 0 ? out : err).split(u'\n'); }
    QString said() const { return QStringLiteral("exit %1: %2%3").arg(exitCode).arg(out, err); }
};

inline CommandRun runCommand(const QStringList &arguments, const QProcessEnvironment &extra = {},
                             const QString &folder = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(extra);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(VELMORA_PROGRAM_PATH), arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 90000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}
