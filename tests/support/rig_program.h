#pragma once
#include <QString>
#include <unistd.h>

#include "app_locale.h"
#include "base/app_settings.h"
#include "tunnel_rig.h"

// The program of a window test pointed at the rig's tunnel service, in American English and
// with no mirrors (no configuration is fetched): what main would do with the options a user
// gives it. Call before the window is made.
inline void pointProgramAt(const TunnelRig &rig)
{
    auto &settings = AppSettings::instance();
    settings.set(AppSettings::Key::Locale, QStringLiteral("en_US"));
    settings.set(AppSettings::Key::Mirrors, QString());
    settings.set(AppSettings::Key::TunnelSocket, rig.socketPath());
    settings.set(AppSettings::Key::TunnelServiceUid, QString::number(::getuid()));
    AppLocale::instance()->install();
}

// One ping from the client's namespace to the stand-in peer's end of the tunnel
// (standins/wg-peer gives it 10.77.200.1), answered only through the tunnel.
inline bool pingThroughTunnel(const TunnelRig &rig)
{
    bool ok = false;
    rig.client().run({QStringLiteral("ping"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                      QStringLiteral("5"), QStringLiteral("10.77.200.1")},
                     &ok);
    return ok;
}
