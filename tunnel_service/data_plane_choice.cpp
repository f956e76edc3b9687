/*
 * Pairs each data plane's name with a factory for it, then picks one: the environment is asked
 * first, a trial device second, and either way one line of log text is written.
 */
#include "data_plane_choice.h"

#include "kernel_plane.h"
#include "wireguard_go_plane.h"

#include <QProcessEnvironment>

DataPlaneChoice DataPlaneChoice::kernel()
{
    return {kernelName, [](const QString &device) { return std::make_unique<KernelPlane>(device); }, true};
}

DataPlaneChoice DataPlaneChoice::wireguardGo()
{
    return {wireguardGoName, [](const QString &device) { return std::make_unique<WireguardGoPlane>(device); }};
}

DataPlaneChoice DataPlaneChoice::forThisMachine(const QString &probeDevice, QString *log)
{
    const QString wanted = QProcessEnvironment::systemEnvironment().value(overrideVariable);
    // Only this exact name skips the probe; an unset variable or another value goes on to it.
    if (wanted == wireguardGoName) {
        *log = QStringLiteral("data plane: wireguard-go, as %1 asks").arg(overrideVariable);
        return wireguardGo();
    }
    // An empty reason means the kernel can make the device.
    if (const QString why = KernelPlane::whyNoKernelDevices(probeDevice); !why.isEmpty()) {
        *log = QStringLiteral("data plane: wireguard-go, the kernel makes no WireGuard device (%1)").arg(why);
        return wireguardGo();
    }
    *log = QStringLiteral("data plane: kernel WireGuard");
    return kernel();
}
