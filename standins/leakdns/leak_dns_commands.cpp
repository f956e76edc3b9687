// The operator's leak-check zone of the local stand-in stack:
//   leak-dns --listen ADDRESS --zone ZONE
//       answers DNS questions for names under ZONE on ADDRESS, port 53 (LeakDnsService),
//       prints the zone (VELMORA_LEAK_CHECK_ZONE) on one line and runs until terminated.
#include "leak_dns_commands.h"

#include "leak_dns_service.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

int serve(const QString &address, const QString &zone)
{
    const QHostAddress listening(address);
    if (listening.isNull()) {
        std::fprintf(stderr, "velmora-standins leak-dns: not an address: %s\n", qPrintable(address));
        return 2;
    }
    LeakDnsService service({.address = listening, .zone = zone});
    if (!service.isListening()) {
        std::fprintf(stderr, "velmora-standins leak-dns: cannot listen on %s port 53: %s\n", qPrintable(address),
                     qPrintable(service.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(zone));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace

QList<StandinCommand> leakDnsCommands()
{
    return {
        {QStringLiteral("leak-dns"),
         QStringLiteral("--listen ADDRESS --zone ZONE"),
         [](const QHash<QString, QString> &options) {
             return serve(options[QStringLiteral("listen")], options[QStringLiteral("zone")]);
         },
         {QStringLiteral("listen"), QStringLiteral("zone")}},
    };
}
