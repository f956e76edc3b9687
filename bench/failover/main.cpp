// bench-failover MODE PEER_NETNS ADDRESS_A CONFIG_FILE ENTRY_A ENTRY_B
//
// The program's VPN connection (no window) against the tunnel service of
// VELMORA_TUNNEL_SOCKET, run inside the client's network namespace: it connects to ENTRY_A,
// then makes ADDRESS_A go silent in PEER_NETNS (nftables drops what arrives for it), as MODE
// says:
//   traffic  pings through the tunnel (five a second) first, then silences A; times how long
//            until the service calls the tunnel lost and until it is connected on ENTRY_B,
//            the next entry of the list. Prints lost_ms=<ms> failover_ms=<ms> connect_ms=<ms>.
//   idle     leaves the tunnel idle for a few seconds, silences A, waits, then starts the
//            pings; times from the first ping to connected on ENTRY_B. Prints
//            failover_ms=<ms> connect_ms=<ms>.
//   outage   pings, silences A for one second, lets it through again and watches 10 s more.
//            Prints switched=yes|no lost=yes|no.
// The reference (connect_ms) is a plain connect to ENTRY_B, timed the same way. Disconnects at
// the end. Exits 1 with a reason when something does not come within two minutes.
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

// Drops (or lets through again) the WireGuard packets that arrive for address in netns.
void silence(const QString &netns, const QString &address, bool silent)
{
    const QString script = silent ? QStringLiteral("add table inet benchsilence; add chain inet benchsilence in { type "
                                                   "filter hook input priority -20; }; add rule inet benchsilence in "
                                                   "ip daddr %1 udp dport 51820 drop")
                                        .arg(address)
                                  : QStringLiteral("delete table inet benchsilence");
    QProcess::execute(QStringLiteral("ip"),
                      {QStringLiteral("netns"), QStringLiteral("exec"), netns, QStringLiteral("nft"), script});
}

void startPinging(QProcess &ping)
{
    ping.start(QStringLiteral("ping"),
               {QStringLiteral("-q"), QStringLiteral("-i"), QStringLiteral("0.2"), QStringLiteral("10.77.200.1")});
    ping.waitForStarted();
}

QCoro::Task<int> run(const QStringList &arguments)
{
    const QString mode = arguments.at(0);
    const QString peerNetns = arguments.at(1);
    const QString addressA = arguments.at(2);
    QFile configFile(arguments.at(3));
    if (!configFile.open(QIODevice::ReadOnly))
        co_return 1;
    const QString entryA = arguments.at(4);
    const QString entryB = arguments.at(5);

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
    QElapsedTimer since;  // the silence (traffic), the first ping (idle)
    qint64 lostMs = -1;
    if (mode == QLatin1String("outage")) {
        bool lost = false;
        const auto seen = QObject::connect(&vpn, &VpnConnection::stageChanged, &vpn,
                                           [&] { lost = lost || vpn.stage() != TunnelStage::connected; });
        startPinging(ping);
        co_await QCoro::sleepFor(3s);
        silence(peerNetns, addressA, true);
        co_await QCoro::sleepFor(1s);
        silence(peerNetns, addressA, false);
        co_await QCoro::sleepFor(10s);  // longer than any bound of the service's watch
        QObject::disconnect(seen);
        ping.kill();
        ping.waitForFinished();
        const bool switched = vpn.currentNode() != entryA;
        vpn.toggle();
        co_await waitFor(vpn, [&] { return vpn.stage() == TunnelStage::disconnected; });
        std::printf("switched=%s lost=%s\n", switched ? "yes" : "no", lost ? "yes" : "no");
        co_return 0;
    }
    if (mode == QLatin1String("idle")) {
        co_await QCoro::sleepFor(5s);  // idle: the watch reads the counters once a second
        silence(peerNetns, addressA, true);
        co_await QCoro::sleepFor(2s);
        since.start();
        startPinging(ping);
    } else {
        startPinging(ping);
        co_await QCoro::sleepFor(3s);  // traffic both ways first
        silence(peerNetns, addressA, true);
        since.start();
        if (!co_await waitFor(vpn, [&] { return vpn.stage() == TunnelStage::reconnect; }))
            co_return 1;
        lostMs = since.elapsed();
    }
    if (!co_await waitFor(vpn, [&] { return vpn.stage() == TunnelStage::connected && vpn.currentNode() == entryB; }))
        co_return 1;
    const qint64 failoverMs = since.elapsed();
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
    if (lostMs >= 0)
        std::printf("lost_ms=%lld ", static_cast<long long>(lostMs));
    std::printf("failover_ms=%lld connect_ms=%lld\n", static_cast<long long>(failoverMs),
                static_cast<long long>(connectMs));
    co_return 0;
}
}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QStringList modes = {QStringLiteral("traffic"), QStringLiteral("idle"), QStringLiteral("outage")};
    if (arguments.size() != 6 || !modes.contains(arguments.first())) {
        std::fprintf(stderr,
                     "usage: bench-failover traffic|idle|outage PEER_NETNS ADDRESS_A CONFIG_FILE ENTRY_A ENTRY_B\n");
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
