// bench-failover PEER_NETNS ADDRESS_A CONFIG_FILE ENTRY_A ENTRY_B
//
// The program's VPN connection (no window) against the tunnel service of
// VELMORA_TUNNEL_SOCKET, run inside the client's network namespace: it connects to ENTRY_A,
// sends traffic through the tunnel (ping, five a second), then makes ADDRESS_A go silent in
// PEER_NETNS (nftables drops what arrives for it) and times how long until the service calls
// the tunnel lost and until it is connected again on ENTRY_B, the next entry of the list.
// The reference is a plain connect to ENTRY_B, timed the same way. Prints
//   lost_ms=<ms> failover_ms=<ms> connect_ms=<ms>
// and disconnects. Exits 1 with a reason when something does not come within two minutes.
#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>

#include "base/signal_wait.h"
#include "platform/tunnel_backend.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "tunnel_stage.h"
#include "vpn_connection.h"

using namespace std::chrono_literals;

namespace {
constexpr auto bound = 120s;

// Waits until the condition holds, re-checking whenever the connection says something changed.
QCoro::Task<bool> waitFor(VpnConnection &vpn, std::function<bool()> condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > std::chrono::milliseconds(bound).count())
            co_return false;
        SignalWait changed(&vpn, &VpnConnection::stageChanged, 1s);
        co_await changed;
    }
    co_return true;
}

QCoro::Task<int> run(const QStringList &arguments)
{
    const QString peerNetns = arguments.at(0);
    const QString addressA = arguments.at(1);
    QFile configFile(arguments.at(2));
    if (!configFile.open(QIODevice::ReadOnly))
        co_return 1;
    const QString entryA = arguments.at(3);
    const QString entryB = arguments.at(4);

    auto *store = PreferenceStore::instance();
    co_await store->open();
    QStringList servers = {entryA.section(u'#', 0, 0), entryB.section(u'#', 0, 0)};
    for (int i = 3; i <= 10; ++i)
        servers << QStringLiteral("10.77.212.%1:51820").arg(i);
    store->writeList(PrefKey::serverList, servers);
    store->writeText(PrefKey::configKey, QString::fromUtf8(configFile.readAll()).trimmed());
    store->writeText(PrefKey::currentNode, entryA);

    std::unique_ptr<TunnelBackend> backend(TunnelBackend::create());
    VpnConnection vpn(backend.get(), nullptr);
    vpn.follow();
    vpn.restoreChosenServer();
    vpn.toggle();
    if (!co_await waitFor(vpn, [&] { return vpn.stage() == TunnelStage::connected; }))
        co_return 1;

    QProcess ping;
    ping.start(QStringLiteral("ping"),
               {QStringLiteral("-q"), QStringLiteral("-i"), QStringLiteral("0.2"), QStringLiteral("10.77.200.1")});
    co_await QCoro::sleepFor(3s);  // traffic both ways first

    QProcess::execute(QStringLiteral("ip"),
                      {QStringLiteral("netns"), QStringLiteral("exec"), peerNetns, QStringLiteral("nft"),
                       QStringLiteral("add table inet benchsilence; add chain inet benchsilence in { type filter hook "
                                      "input priority -20; }; add rule inet benchsilence in ip daddr %1 udp dport "
                                      "51820 drop")
                           .arg(addressA)});
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    if (!co_await waitFor(vpn, [&] { return vpn.stage() == TunnelStage::reconnect; }))
        co_return 1;
    const qint64 lostMs = sinceLoss.elapsed();
    if (!co_await waitFor(vpn, [&] { return vpn.stage() == TunnelStage::connected && vpn.currentNode() == entryB; }))
        co_return 1;
    const qint64 failoverMs = sinceLoss.elapsed();
    ping.kill();
    ping.waitForFinished();

    vpn.toggle();  // disconnect
    if (!co_await waitFor(vpn, [&] { return vpn.stage() == TunnelStage::disconnected; }))
        co_return 1;
    QElapsedTimer connecting;
    connecting.start();
    vpn.toggle();  // connect, to B: the chosen server now
    if (!co_await waitFor(vpn, [&] { return vpn.stage() == TunnelStage::connected; }))
        co_return 1;
    const qint64 connectMs = connecting.elapsed();
    vpn.toggle();
    co_await waitFor(vpn, [&] { return vpn.stage() == TunnelStage::disconnected; });
    std::printf("lost_ms=%lld failover_ms=%lld connect_ms=%lld\n", static_cast<long long>(lostMs),
                static_cast<long long>(failoverMs), static_cast<long long>(connectMs));
    co_return 0;
}
}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: bench-failover PEER_NETNS ADDRESS_A CONFIG_FILE ENTRY_A ENTRY_B\n");
        return 2;
    }
    int status = 1;
    auto task = [&]() -> QCoro::Task<> {
        status = co_await run(arguments);
        if (status != 0)
            std::fprintf(stderr, "bench-failover: the connection did not come where it should within %lld s\n",
                         static_cast<long long>(bound.count()));
        QCoreApplication::exit(status);
    };
    QTimer::singleShot(0, [&] { task(); });
    return app.exec();
}
