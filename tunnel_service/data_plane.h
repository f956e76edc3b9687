#pragma once

#include "uapi_client.h"
#include "wg_quick_config.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// What carries the tunnel's packets: a WireGuard device and what drives it. Today that is
// wireguard-go over its UAPI socket (WireguardGoPlane); the kernel's WireGuard over netlink
// fits the same calls: only how the device is made differs, its configuration and counters
// are the same WireGuard concepts.
//
// start() returns at once; up() follows once the device exists and takes configuration, or
// failed(). died() says the device went away by itself afterwards.
class DataPlane : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    // The whole device configuration: keys, peers, the endpoints already resolved (one per
    // peer, "" for none), the fwmark on its own packets. Each returns an error text, or an
    // empty string on success.
    virtual QString configure(const WgQuickConfig &config, const QStringList &endpoints, quint32 fwmark) = 0;
    // The first handshake is done: each peer's keepalive as its configuration has it.
    virtual QString restoreConfiguredKeepalive(const WgQuickConfig &config) = 0;
    // A fresh handshake with every peer that has an endpoint (its counters start again).
    virtual QString provokeHandshake(const WgQuickConfig &config, const QStringList &endpoints) = 0;
    // The device's counters and newest handshake, or nullopt when it cannot be asked.
    virtual std::optional<DeviceFigures> figures() = 0;

    // Takes the device down, which ends the tunnel at once (its routes go with it). Blocks on
    // system commands, so it runs on the CommandWorker; safe on any thread.
    virtual void takeDown() const = 0;
    // Stops what drives the device, once it is down. inBackground: it finishes exiting by
    // itself (the service goes on); otherwise it is waited for (the service is exiting) and
    // a device left behind is removed. Returns whether a device may be left behind that
    // removeLeftover() (on the CommandWorker) should remove.
    enum class Stop { inBackground, awaited };
    virtual bool stop(Stop how) = 0;
    // Blocks on system commands like takeDown(); safe on any thread.
    virtual void removeLeftover() const = 0;

signals:
    void up();
    void failed(const QString &error);
    void died();
};
