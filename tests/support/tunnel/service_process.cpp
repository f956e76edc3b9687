#include "service_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

ServiceProcess::ServiceProcess(QString socketPath)
    : m_socketPath(std::move(socketPath))
{
}

ServiceProcess::~ServiceProcess()
{
    terminate();
}

QString ServiceProcess::start(const QStringList &allowedUids, const QString &netns, const QStringList &extraArguments)
{
    QStringList arguments = {QStringLiteral("--socket"), socketPath()};
    for (const QString &uid : allowedUids)
        arguments << QStringLiteral("--allow-uid") << uid;
    arguments << extraArguments;
    // Never the machine's own state folder: the firewall intent and resolv.conf backup stay with the test.
    if (!extraArguments.contains(QStringLiteral("--state-dir")))
        arguments << QStringLiteral("--state-dir") << m_dir.filePath(QStringLiteral("state"));
    QString program = m_program.isEmpty() ? QStringLiteral(VELMORA_TUNNEL_SERVICE_PATH) : m_program;
    if (!netns.isEmpty()) {
        arguments = QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns, program} + arguments;
        program = QStringLiteral("ip");
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The same data plane on every machine, whatever its kernel has: these tests stop, kill
    // and count wireguard-go. The lab's tests (tests/vm) run the kernel's WireGuard.
    if (!environment.contains(QStringLiteral("VELMORA_DATA_PLANE")))
        environment.insert(QStringLiteral("VELMORA_DATA_PLANE"), QStringLiteral("wireguard-go"));
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer holds freed blocks back (256 MB by default) to catch a late use; the
    // tests read the service's resident memory, which would then show what it freed, not
    // what it holds. A few megabytes still catch a use right after the free.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=8"));
#endif
    m_process->setProcessEnvironment(environment);
    // Appended, so that a restarted service's log follows its earlier run's.
    m_process->setStandardOutputFile(m_dir.filePath(QStringLiteral("service.log")), QIODevice::Append);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted())
        return QStringLiteral("cannot start the service: ") + m_process->errorString();
    // Ready once the socket answers; a service that exits early has failed.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            return QStringLiteral("the service exited: ") + QString::fromLocal8Bit(log());
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        if (probe.waitForConnected(200))
            return {};
        QThread::msleep(50);
    }
    return QStringLiteral("the service did not start listening");
}

int ServiceProcess::terminate()
{
    if (!isRunning())
        return m_process ? m_process->exitCode() : -1;
    m_process->terminate();
    if (m_process->waitForFinished(10000))
        return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    m_process->kill();
    m_process->waitForFinished();
    return -1;
}

void ServiceProcess::kill()
{
    if (!isRunning())
        return;
    m_process->kill();
    m_process->waitForFinished();
}

QByteArray ServiceProcess::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("service.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
