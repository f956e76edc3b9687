#pragma once

#include "data_plane.h"

#include <QString>
#include <memory>
#include <optional>

class NetlinkListener;
class NetlinkMessage;

// The data plane as the kernel's WireGuard: a device of kind "wireguard" made over
// rtnetlink, configured and read over the "wireguard" generic-netlink family (WgNetlink).
// Nothing runs beside the service; the device stays until it is deleted, so stopping
// deletes it, and one a killed service left is removed by Leftovers at the next start.
class KernelPlane : public DataPlane
{
    Q_OBJECT
public:
    explicit KernelPlane(QString device, QObject *parent = nullptr);
    ~KernelPlane() override;  // removes the device as Stop::awaited would, if still there

    // Whether this kernel makes WireGuard devices: one made under this name and deleted
    // again (the kernel loads its module for that by itself). Empty when it does, else why not.
    static QString whyNoKernelDevices(const QString &device);

    void start() override;
    QString configure(const WgQuickConfig &config, const QStringList &endpoints, quint32 fwmark) override;
    QString restoreConfiguredKeepalive(const WgQuickConfig &config) override;
    QString provokeHandshake(const WgQuickConfig &config, const QStringList &endpoints) override;
    std::optional<DeviceFigures> figures() override;
    void takeDown() const override;
    bool stop(Stop how) override;
    void removeLeftover() const override;

private:
    QString makeDevice();
    void watchForRemoval(int index);
    QString set(const NetlinkMessage *message, const QString &buildError);

    QString m_device;
    quint16 m_family = 0;
    bool m_made = false;
    bool m_stopped = false;
    bool m_diedTold = false;
    std::unique_ptr<NetlinkListener> m_removal;
};
