#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Runs the real velmora-tunnel-service for a test, on a socket in a temporary folder,
// optionally inside a network namespace. Stops it (SIGTERM, then SIGKILL) when destroyed.
class ServiceProcess
{
public:
    // Listens on socketPath when given, else on a socket in its own temporary folder.
    explicit ServiceProcess(QString socketPath = {});
    ~ServiceProcess();

    // Runs this program instead of the build's service (a package's, unpacked).
    void setProgram(const QString &program) { m_program = program; }

    // Returns an error text, or an empty string once the socket accepts connections.
    QString start(const QStringList &allowedUids, const QString &netns = {}, const QStringList &extraArguments = {});
    // Asks the service to exit as it would be by systemd; returns its exit code (-1 if it had to be killed).
    int terminate();

    // Kills it without a chance to clean up, as a crash or the OOM killer would.
    void kill();

    QString socketPath() const
    {
        return m_socketPath.isEmpty() ? m_dir.filePath(QStringLiteral("tunnel.sock")) : m_socketPath;
    }
    bool isRunning() const { return m_process && m_process->state() == QProcess::Running; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    QByteArray log() const;

private:
    QTemporaryDir m_dir;
    QString m_socketPath;
    QString m_program;
    std::unique_ptr<QProcess> m_process;
};
