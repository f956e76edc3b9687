#pragma once

#include "data_plane.h"

#include <QString>
#include <functional>
#include <memory>

// Which DataPlane carries this service's tunnels, chosen once at start: the kernel's
// WireGuard where the kernel makes its devices, wireguard-go where it does not (or where
// VELMORA_DATA_PLANE=wireguard-go in the environment asks for it, for support and tests).
struct DataPlaneChoice {
    using Maker = std::function<std::unique_ptr<DataPlane>(const QString &device)>;

    QString name;  // as the status and diagnostics replies give it: kernelName or wireguardGoName
    Maker make;
    // The kernel sends the tunnel's packets: they carry its mark but no socket of the
    // service's (the firewall's hole cannot ask for one).
    bool sentByKernel = false;

    static constexpr QLatin1String kernelName{"kernel WireGuard"};
    static constexpr QLatin1String wireguardGoName{"wireguard-go"};
    static constexpr QLatin1String overrideVariable{"VELMORA_DATA_PLANE"};

    static DataPlaneChoice kernel();
    static DataPlaneChoice wireguardGo();
    // Tries the kernel with a device of this name (made and deleted again); log: what was
    // chosen and why, for the service's log.
    static DataPlaneChoice forThisMachine(const QString &probeDevice, QString *log);
};
