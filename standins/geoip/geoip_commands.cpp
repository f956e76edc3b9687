// The geolocation service of the local stand-in stack:
//   geoip --listen ADDRESS
//       serves GeoipService over HTTPS on ADDRESS (127.0.0.1, or GeoipService::peerAddress
//       inside the WireGuard peer's namespace), prints its origin (VELMORA_GEOIP_ORIGIN) on
//       one line and runs until terminated.
#include "geoip_commands.h"

#include "geoip_service.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

int serve(const QString &address)
{
    const QHostAddress listening(address);
    if (listening.protocol() != QAbstractSocket::IPv4Protocol) {
        std::fprintf(stderr, "velmora-standins geoip: not an IPv4 address: %s\n", qPrintable(address));
        return 2;
    }
    GeoipService service({.address = listening});
    std::printf("%s\n", qPrintable(service.origin()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace

QList<StandinCommand> geoipCommands()
{
    return {
        {QStringLiteral("geoip"),
         QStringLiteral("--listen ADDRESS"),
         [](const QHash<QString, QString> &options) { return serve(options[QStringLiteral("listen")]); },
         {QStringLiteral("listen")}},
    };
}
