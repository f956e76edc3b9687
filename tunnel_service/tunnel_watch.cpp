#include "tunnel_watch.h"

#include "data_plane.h"
#include "tunnel_endpoints.h"
#include "tunnel_protocol.h"

#include <QDateTime>
#include <QDebug>

namespace {
// A first handshake comes within tens of milliseconds on a good link: poll briskly until
// then, so "connected" is reported promptly.
constexpr int handshakePollMs = 5;
constexpr int lateHandshakePollMs = 500;  // after the deadline, WireGuard retries every 5 s
}  // namespace

TunnelWatch::TunnelWatch(QString device, WgQuickConfig config, DataPlane *plane, const TunnelEndpoints *endpoints,
                         std::chrono::milliseconds handshakeTimeout, QObject *parent)
    : QObject(parent)
    , m_device(std::move(device))
    , m_config(std::move(config))
    , m_plane(plane)
    , m_endpoints(endpoints)
    , m_handshakeTimeout(handshakeTimeout)
{
    connect(&m_handshakePoll, &QTimer::timeout, this, &TunnelWatch::pollHandshake);
    m_handshakeDeadline.setSingleShot(true);
    connect(&m_handshakeDeadline, &QTimer::timeout, this, [this] {
        // WireGuard keeps retrying by itself; a late handshake still counts.
        m_handshakePoll.setInterval(lateHandshakePollMs);
        emit boundPassed();
    });
    // As often as the HealthWatch asks: briskly while data goes out, once a second while idle
    // (one UAPI read each: the watch's whole cost).
    m_healthPoll.setInterval(int(m_health.nextSampleInMs()));
    connect(&m_healthPoll, &QTimer::timeout, this, &TunnelWatch::sampleHealth);
}

void TunnelWatch::watchHandshake()
{
    m_handshakeDeadline.start(m_handshakeTimeout);
    m_handshakePoll.setInterval(handshakePollMs);
    m_handshakePoll.start();
}

void TunnelWatch::pollHandshake()
{
    const auto device = m_plane->figures();
    if (!device || device->lastHandshakeSec <= 0)
        return;
    m_handshakeDeadline.stop();
    m_handshakePoll.stop();  // nothing more to wait for
    emit handshakeSeen();
}

void TunnelWatch::watchHealth()
{
    m_upSince.start();
    m_healthPoll.start();
}

void TunnelWatch::stop()
{
    m_handshakePoll.stop();
    m_handshakeDeadline.stop();
    m_healthPoll.stop();
    m_upSince.invalidate();
}

// The device's counters since the tunnel came up, across provoked handshakes.
std::optional<DeviceFigures> TunnelWatch::deviceTotals()
{
    auto device = m_plane->figures();
    if (device) {
        device->rxBytes += m_countedBefore.rxBytes;
        device->txBytes += m_countedBefore.txBytes;
    }
    return device;
}

void TunnelWatch::sampleHealth()
{
    const auto device = deviceTotals();
    if (!device)
        return;  // the data plane going away is noticed by itself
    const HealthWatch::Step step = m_health.add({m_upSince.elapsed(), QDateTime::currentSecsSinceEpoch(),
                                                 device->rxBytes, device->txBytes, device->lastHandshakeSec});
    m_healthPoll.setInterval(int(m_health.nextSampleInMs()));
    if (step.provokeHandshake) {
        m_countedBefore.rxBytes = device->rxBytes;
        m_countedBefore.txBytes = device->txBytes;
        qInfo().noquote() << "tunnel" << m_device << "health: handshake provoked";
        if (const QString e = m_plane->provokeHandshake(m_config, m_endpoints->resolved()); !e.isEmpty())
            qWarning().noquote() << "tunnel" << m_device << "health:" << e;
    }
    if (step.restoreKeepalive) {
        if (const QString e = m_plane->restoreConfiguredKeepalive(m_config); !e.isEmpty())
            qWarning().noquote() << "tunnel" << m_device << "health:" << e;
    }
    if (step.becameLost) {
        qInfo().noquote() << "tunnel" << m_device << "health: the server does not answer: lost";
        emit lost();
    }
    if (step.recovered) {
        qInfo().noquote() << "tunnel" << m_device << "health: the server answers again: recovered";
        emit recovered();
    }
}

void TunnelWatch::checkSoon()
{
    if (!m_healthPoll.isActive())
        return;  // not up yet: the first handshake is being waited for anyway
    m_health.checkSoon();
    QTimer::singleShot(0, this, &TunnelWatch::sampleHealth);
}

QJsonObject TunnelWatch::figures()
{
    if (!m_upSince.isValid())
        return {};
    const auto device = deviceTotals();
    if (!device)
        return {};
    QJsonObject result{{TunnelProtocol::Status::upMs, m_upSince.elapsed()},
                       {TunnelProtocol::Status::rxBytes, device->rxBytes},
                       {TunnelProtocol::Status::txBytes, device->txBytes}};
    if (device->lastHandshakeSec > 0)
        result.insert(TunnelProtocol::Status::handshakeAgeSec,
                      std::max<qint64>(0, QDateTime::currentSecsSinceEpoch() - device->lastHandshakeSec));
    return result;
}
