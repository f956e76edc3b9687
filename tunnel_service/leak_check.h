#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>

// The leak check: while the tunnel is up, the service sends what an ordinary program sends
// (unmarked, from no hole of the table's) and counts, with counters in its own table's
// chain at the postrouting hook, the packets of each probe that leave by any other device
// than the tunnel's. Zero everywhere is a tunnel that holds; anything else is a leak, with
// the probe that found it. Beside it, where the routing sent each probe (counted before the
// table's verdict): a route around the tunnel that the table stops shows there alone.
// Blocks for a few nft runs: run it on a CommandWorker.
namespace LeakProbes {

struct Setup {
    QString tunnelDevice;          // the tunnel's device (a plain name, FirewallRules::isPlainDeviceName)
    QHostAddress networkResolver;  // the network's resolver; none: that probe is left out
    QHostAddress publicTarget = QHostAddress(QStringLiteral("9.9.9.9"));  // a public host and resolver
};

// The probes' result, {probes: [{name, outside}], outside}, or an error text.
struct Result {
    QJsonObject report;
    QString error;
};

Result run(const Setup &setup);

// The counting chain's rules for `setup` (one per probe, named by its comment), and the
// counts read back from `nft -j list chain` output: exposed for the tests.
QString countingChain(const Setup &setup, const QString &uplink);
// left, routed: the two chains' listings; unsent: the probes whose packet the kernel refused
// to take (reported with "sent": false).
QJsonObject reportFrom(const QByteArray &leftJson, const QByteArray &routedJson, const QStringList &probeNames,
                       const QStringList &unsent = {});
}  // namespace LeakProbes
