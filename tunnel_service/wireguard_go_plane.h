#pragma once

#include "data_plane.h"
#include "uapi_client.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <memory>

// The data plane as userspace WireGuard: a wireguard-go process for a uniquely named
// interface, configured over its UAPI socket. No kernel module needed.
class WireguardGoPlane : public DataPlane
{
    Q_OBJECT
public:
    explicit WireguardGoPlane(QString device, QObject *parent = nullptr);
    ~WireguardGoPlane() override;  // stops it as Stop::awaited would, if still running

    void start() override;
    QString configure(const WgQuickConfig &config, const QStringList &endpoints, quint32 fwmark) override;
    QString restoreConfiguredKeepalive(const WgQuickConfig &config) override;
    QString provokeHandshake(const WgQuickConfig &config, const QStringList &endpoints) override;
    std::optional<DeviceFigures> figures() override;
    void takeDown() const override;
    bool stop(Stop how) override;
    void removeLeftover() const override;

private:
    void waitForControlSocket();
    bool deviceExists() const;

    QString m_device;
    UapiClient m_uapi;
    std::unique_ptr<QProcess> m_process;
    QTimer m_socketPoll;
    QElapsedTimer m_startup;
    bool m_stopped = false;
};
