/*
 * Runs one program to its end and returns its output as a CommandResult, blocking the calling
 * thread meanwhile. runCommand is the case with empty input.
 */
#include "system_command.h"

#include <QDebug>
#include <QProcess>
#include <QStandardPaths>

namespace {
// Applies to starting and to finishing separately, so a call can wait nearly 20 seconds before the
// kill.
constexpr int commandTimeoutMs = 10000;
}

CommandResult runCommand(const QString &program, const QStringList &arguments)
{
    return runCommandWithInput(program, arguments, {});
}

CommandResult runCommandWithInput(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    // For the log and error texts only; the process gets the list, so a space inside an argument
    // does not split it.
    const QString commandLine = program + u' ' + arguments.join(u' ');
    qInfo().noquote() << "run:" << commandLine;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(commandTimeoutMs))
        return {false, {}, QStringLiteral("cannot start %1: %2").arg(program, process.errorString())};
    if (!input.isEmpty())
        process.write(input);
    // Closed even without input: a program that reads standard input would otherwise wait until
    // the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(commandTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {false, {}, QStringLiteral("%1 did not finish").arg(commandLine)};
    }
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return {false, out, QStringLiteral("%1 failed: %2").arg(commandLine, err)};
    }
    return {true, out, {}};
}

bool commandExists(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}
