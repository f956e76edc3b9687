#include "wireguard_go_plane.h"

#include "system_command.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <csignal>
#include <net/if.h>
#include <sys/prctl.h>

namespace {
// wireguard-go opens its socket within tens of milliseconds: poll briskly until then.
constexpr int socketPollMs = 5;
constexpr int socketWaitMs = 5000;
constexpr int processStopMs = 3000;

void stopNow(QProcess &process)
{
    if (!process.waitForFinished(processStopMs)) {
        process.kill();
        process.waitForFinished(processStopMs);
    }
}

// Lets a terminated wireguard-go finish exiting by itself, killed if it lingers. The
// application owns it meanwhile, so it is still stopped if the service exits first.
void reapInBackground(std::unique_ptr<QProcess> owned)
{
    QProcess *process = owned.release();
    process->setParent(QCoreApplication::instance());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(processStopMs, process, [process] { process->kill(); });
}
}  // namespace

WireguardGoPlane::WireguardGoPlane(QString device, QObject *parent)
    : DataPlane(parent)
    , m_device(std::move(device))
    , m_uapi(m_device)
{
    m_socketPoll.setInterval(socketPollMs);
    connect(&m_socketPoll, &QTimer::timeout, this, &WireguardGoPlane::waitForControlSocket);
}

WireguardGoPlane::~WireguardGoPlane()
{
    // The service may be exiting: wait, so that no wireguard-go outlives it.
    if (!m_stopped && m_process) {
        takeDown();
        stop(Stop::awaited);
    }
}

void WireguardGoPlane::start()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOG_LEVEL"), QStringLiteral("error"));
    m_process->setProcessEnvironment(env);
    // If this service dies without cleaning up, wireguard-go goes too and takes its device with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(m_process.get(), &QProcess::finished, this, [this] {
        m_socketPoll.stop();
        qWarning().noquote() << "wireguard-go for" << m_device << "exited unexpectedly";
        emit died();
    });
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_socketPoll.stop();
        emit failed(QStringLiteral("cannot start wireguard-go: %1").arg(m_process->errorString()));
    });
    m_process->start(QStringLiteral("wireguard-go"), {QStringLiteral("-f"), m_device});
    m_startup.start();
    m_socketPoll.start();
}

void WireguardGoPlane::waitForControlSocket()
{
    if (QFile::exists(m_uapi.socketPath()) && m_uapi.takesConnections()) {
        m_socketPoll.stop();
        emit up();
    } else if (m_startup.elapsed() > socketWaitMs) {
        m_socketPoll.stop();
        emit failed(QStringLiteral("wireguard-go did not open its control socket"));
    }
}

QString WireguardGoPlane::configure(const WgQuickConfig &config, const QStringList &endpoints, quint32 fwmark)
{
    return m_uapi.configure(config, endpoints, fwmark);
}

QString WireguardGoPlane::restoreConfiguredKeepalive(const WgQuickConfig &config)
{
    return m_uapi.restoreConfiguredKeepalive(config);
}

QString WireguardGoPlane::provokeHandshake(const WgQuickConfig &config, const QStringList &endpoints)
{
    return m_uapi.provokeHandshake(config, endpoints);
}

std::optional<DeviceFigures> WireguardGoPlane::figures()
{
    return m_uapi.figures();
}

// A system call in this process's network namespace, not a command.
bool WireguardGoPlane::deviceExists() const
{
    return if_nametoindex(m_device.toLocal8Bit().constData()) != 0;
}

void WireguardGoPlane::takeDown() const
{
    // wireguard-go removes the device as it exits, which takes the kernel tens of
    // milliseconds more; nothing needs to wait for that.
    if (deviceExists())
        runCommand(
            QStringLiteral("ip"),
            {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("down"), QStringLiteral("dev"), m_device});
}

bool WireguardGoPlane::stop(Stop how)
{
    if (std::exchange(m_stopped, true))
        return false;
    m_socketPoll.stop();
    QFile::remove(m_uapi.socketPath());
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->terminate();
        if (how == Stop::inBackground) {
            reapInBackground(std::move(m_process));
            return false;  // it removes its device as it exits
        }
        stopNow(*m_process);
    }
    if (how == Stop::inBackground)
        return true;
    removeLeftover();
    return false;
}

// Once wireguard-go is gone its device should be too.
void WireguardGoPlane::removeLeftover() const
{
    if (deviceExists())
        runCommand(QStringLiteral("ip"),
                   {QStringLiteral("link"), QStringLiteral("delete"), QStringLiteral("dev"), m_device});
}
