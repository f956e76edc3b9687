// A real tunnel between two network namespaces: the service in one, a WireGuard peer in the
// other, joined by a veth pair; traffic must cross the tunnel and stop must leave no trace.
#include "call_result.h"
#include "line_client.h"
#include "platform/linux/tunnel_client.h"
#include "privileges.h"
#include "tunnel_rig.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <csignal>

namespace {
const QString peerTunnelAddress = QStringLiteral("10.77.200.1");

// What a tunnel could leave behind in the namespace: links, routes of every table, rules.
// IPv6 link-local routes are left out: they come and go with address autoconfiguration.
QString networkState(const TestNetns &netns)
{
    const QString ipv6Routes = netns.run({QStringLiteral("ip"), QStringLiteral("-6"), QStringLiteral("route"),
                                          QStringLiteral("show"), QStringLiteral("table"), QStringLiteral("all")});
    QString state;
    for (const QString &line : ipv6Routes.split(u'\n', Qt::SkipEmptyParts))
        if (!line.contains(QStringLiteral("fe80::")))
            state += line + u'\n';
    for (const QStringList &command :
         {QStringList{QStringLiteral("ip"), QStringLiteral("-o"), QStringLiteral("link")},
          QStringList{QStringLiteral("ip"), QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"),
                      QStringLiteral("table"), QStringLiteral("all")},
          QStringList{QStringLiteral("ip"), QStringLiteral("-4"), QStringLiteral("rule")},
          QStringList{QStringLiteral("ip"), QStringLiteral("-6"), QStringLiteral("rule")}})
        state += netns.run(command);
    return state;
}

// An address of the peer's network beyond the peer itself (on its loopback device).
const QString beyondPeerAddress = QStringLiteral("10.77.210.1");

bool ping(const TestNetns &netns, const QString &target = peerTunnelAddress)
{
    bool ok = false;
    netns.run({QStringLiteral("ping"), QStringLiteral("-c"), QStringLiteral("3"), QStringLiteral("-W"),
               QStringLiteral("2"), target},
              &ok);
    return ok;
}

// The device `ip route get` picks for a packet to `address` (with this fwmark, if any).
QString routeDevice(const TestNetns &netns, const QString &address, const QString &mark = {})
{
    QStringList command = {QStringLiteral("ip"), QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("get"),
                           address};
    if (!mark.isEmpty())
        command << QStringLiteral("mark") << mark;
    return netns.run(command).section(QStringLiteral(" dev "), 1).section(u' ', 0, 0);
}

// The fwmark on wireguard-go's own packets ("0x…").
QString wireguardMark(const TestNetns &netns, const QString &device)
{
    return netns.run({QStringLiteral("wg"), QStringLiteral("show"), device, QStringLiteral("fwmark")}).trimmed();
}

// The main table's routes by a link (the kernel's own for the link's prefix among them).
QString mainRoutesBy(const TestNetns &netns, const QString &link)
{
    return netns.run({QStringLiteral("ip"), QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"),
                      QStringLiteral("dev"), link});
}

// The wireguard-go process the service started in this namespace.
qint64 wireguardGoPid(const TestNetns &netns)
{
    const QString pids = runProgram(QStringLiteral("ip"),
                                    {QStringLiteral("netns"), QStringLiteral("pids"), netns.name()});
    for (const QString &pid : pids.split(u'\n', Qt::SkipEmptyParts)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "wireguard-go")
            return pid.toLongLong();
    }
    return 0;
}

// The client configuration as most operators write it: no PersistentKeepalive line.
QString withoutKeepalive(const QString &config)
{
    QStringList lines = config.split(u'\n');
    lines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("PersistentKeepalive")); });
    return lines.join(u'\n');
}

QList<TunnelStage> seen(const QSignalSpy &spy)
{
    QList<TunnelStage> stages;
    for (const QVariantList &arguments : spy)
        stages << arguments.first().value<TunnelStage>();
    return stages;
}

// Waits (bounded) until the client reports the stage; when it does not come, the service's
// whole log goes to the test's output (a failure message is cut after 1 KiB).
bool reachesStage(const TunnelClient &tunnel, TunnelStage stage, const ServiceProcess &service, int timeoutMs)
{
    if (QTest::qWaitFor([&] { return tunnel.stage() == stage; }, timeoutMs))
        return true;
    qWarning().noquote() << "stage" << int(stage) << "did not come (now" << int(tunnel.stage())
                         << "); the service's log:\n"
                         << service.log();
    return false;
}
}  // namespace

class TestTunnelEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<TunnelStage>(); }

    void tunnelCarriesTrafficAndStopLeavesNoTrace_data()
    {
        QTest::addColumn<QString>("allowedIps");
        QTest::addColumn<bool>("fullTunnel");
        QTest::newRow("full tunnel, IPv4 and IPv6 (fwmark and policy routing)")
            << QStringLiteral("0.0.0.0/0, ::/0") << true;
        QTest::newRow("full tunnel, IPv4 only") << QStringLiteral("0.0.0.0/0") << true;
        QTest::newRow("tunnel subnet only") << QStringLiteral("10.77.200.0/24") << false;
    }
    void tunnelCarriesTrafficAndStopLeavesNoTrace()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        QFETCH(QString, allowedIps);
        QFETCH(bool, fullTunnel);
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-e2e-c")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-e2e-p"), allowedIps));
        bool ok = false;
        runProgram(QStringLiteral("ip"),
                   {QStringLiteral("-n"), rig.peer().namespaceName(), QStringLiteral("address"), QStringLiteral("add"),
                    beyondPeerAddress + QStringLiteral("/32"), QStringLiteral("dev"), QStringLiteral("lo")},
                   &ok);
        QVERIFY(ok);
        QVERIFY2(!ping(rig.client()), "the peer's tunnel address must not be reachable without the tunnel");
        QVERIFY(!ping(rig.client(), beyondPeerAddress));
        const QString before = networkState(rig.client());

        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
        TunnelClient tunnel(rig.socketPath());
        QSignalSpy stages(&tunnel, &TunnelClient::stageChanged);

        QCOMPARE(errorOf(tunnel.initialize(QStringLiteral("velmora_vpn"))), QString());
        QCOMPARE(errorOf(tunnel.start(rig.peerEndpoint() + QStringLiteral("#1"), rig.peer().clientConfig())),
                 QString());
        QVERIFY(reachesStage(tunnel, TunnelStage::connected, rig.service(), 30000));
        const QList<TunnelStage> bringUp = seen(stages);
        QVERIFY(bringUp.indexOf(TunnelStage::preparing) < bringUp.indexOf(TunnelStage::connecting));
        QVERIFY(bringUp.indexOf(TunnelStage::preparing) >= 0);

        QVERIFY2(ping(rig.client()), qPrintable(QString::fromLocal8Bit(rig.service().log())));
        // The figures the page shows while connected come from the device.
        LineClient statusClient;
        QVERIFY(statusClient.connectTo(rig.socketPath()));
        statusClient.sendRequest(1, QStringLiteral("status"));
        const auto reply = statusClient.nextReply();
        QVERIFY(reply);
        const QJsonObject status = reply->value(QStringLiteral("status")).toObject();
        QCOMPARE(status.value(QStringLiteral("stage")).toString(), QStringLiteral("connected"));
        QVERIFY(status.value(QStringLiteral("upMs")).toInteger() > 0);
        QVERIFY(status.value(QStringLiteral("rxBytes")).toInteger() > 3 * 84);  // three ping replies at least
        QVERIFY(status.value(QStringLiteral("txBytes")).toInteger() > 3 * 84);
        const qint64 age = status.value(QStringLiteral("handshakeAgeSec")).toInteger(-1);
        QVERIFY2(age >= 0 && age < 180, qPrintable(QString::number(age)));
        // Only a full tunnel takes traffic for the rest of the world (here: beyond the peer).
        QCOMPARE(ping(rig.client(), beyondPeerAddress), fullTunnel);
        const QString device = rig.client().tunnelDevice();
        const QString endpointAddress = rig.peerEndpoint().section(u':', 0, 0);
        // What support is given: the service's view of the tunnel it made, read from the system.
        statusClient.sendRequest(2, QStringLiteral("diagnostics"));
        const auto diagnosis = statusClient.nextReply();
        QVERIFY(diagnosis);
        const QJsonObject view = diagnosis->value(QStringLiteral("status")).toObject();
        QCOMPARE(view.value(QStringLiteral("stage")).toString(), QStringLiteral("connected"));
        const QString firewall = view.value(QStringLiteral("firewall")).toString();
        // A split tunnel's chains let the rest pass: only a full one counts what it refuses.
        QVERIFY2(firewall.contains(device) && firewall.contains(QStringLiteral("counter packets")) == fullTunnel,
                 qPrintable(firewall));
        const QString routes = view.value(QStringLiteral("routes")).toString();
        QVERIFY2(routes.contains(QStringLiteral(" dev ") + device), qPrintable(routes));
        QVERIFY(view.value(QStringLiteral("rules")).toString().contains(QStringLiteral("lookup main")));
        QVERIFY(view.value(QStringLiteral("dns")).toObject().contains(QStringLiteral("manager")));
        QVERIFY(
            view.value(QStringLiteral("log"))
                .toArray()
                .contains(QStringLiteral("start requested for server ") + rig.peerEndpoint() + QStringLiteral("#1")));
        if (fullTunnel) {
            // The world goes into the tunnel, but wireguard-go's own packets, marked with the
            // device's fwmark, still leave by the physical link to the endpoint.
            const QString fwmark = wireguardMark(rig.client(), device);
            QVERIFY2(fwmark.startsWith(QStringLiteral("0x")), qPrintable(fwmark));
            QCOMPARE(routeDevice(rig.client(), beyondPeerAddress), device);
            QCOMPARE(routeDevice(rig.client(), endpointAddress, fwmark),
                     rig.client().linkStartingWith(QStringLiteral("vsc")));
        }

        stages.clear();
        QCOMPARE(errorOf(tunnel.stop()), QString());
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::disconnected, 15000);
        QCOMPARE(seen(stages).first(), TunnelStage::disconnecting);
        // "disconnected" comes once the device is down: nothing goes through it any more.
        QVERIFY(!ping(rig.client()));
        // wireguard-go then exits and takes the device with it, while the service runs on.
        QTRY_COMPARE_WITH_TIMEOUT(wireguardGoPid(rig.client()), qint64(0), 5000);
        QCOMPARE(networkState(rig.client()), before);
        QVERIFY(rig.service().isRunning());
        QCOMPARE(rig.service().terminate(), 0);
    }

    // A configuration may route the prefix of the machine's own network (here the link to the
    // endpoint, whose far end is the one neighbour). While connected that prefix goes where
    // the configuration says, into the tunnel, all but wireguard-go's own packets to the
    // endpoint; the kernel's route for the link is never taken over, so once disconnected
    // the machine reaches its network directly again.
    void theLinksOwnPrefixIsNeverTakenFromIt_data()
    {
        QTest::addColumn<QString>("allowedIps");
        QTest::newRow("split tunnel") << QStringLiteral("10.77.200.0/24");
        QTest::newRow("full tunnel") << QStringLiteral("0.0.0.0/0, ::/0");
    }
    void theLinksOwnPrefixIsNeverTakenFromIt()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        QFETCH(QString, allowedIps);
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-e2e-l")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-e2e-n"), allowedIps));
        const QString link = rig.client().linkStartingWith(QStringLiteral("vsc"));
        const QString linkRoutes = mainRoutesBy(rig.client(), link);
        const QString prefix = linkRoutes.section(u' ', 0, 0);
        QVERIFY2(prefix.endsWith(QStringLiteral("/30")), qPrintable(linkRoutes));
        const QString neighbour = rig.peerEndpoint().section(u':', 0, 0);
        QVERIFY(ping(rig.client(), neighbour));
        QString config = rig.peer().clientConfig();
        config.replace(QStringLiteral("AllowedIPs = ") + allowedIps,
                       QStringLiteral("AllowedIPs = %1, %2").arg(allowedIps, prefix));
        QVERIFY(config.contains(prefix));

        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
        TunnelClient tunnel(rig.socketPath());
        QCOMPARE(errorOf(tunnel.start(rig.peerEndpoint() + QStringLiteral("#1"), config)), QString());
        QVERIFY(QTest::qWaitFor(
            [&] { return tunnel.stage() == TunnelStage::connecting || tunnel.stage() == TunnelStage::connected; },
            30000));
        QCOMPARE(mainRoutesBy(rig.client(), link), linkRoutes);
        QVERIFY(reachesStage(tunnel, TunnelStage::connected, rig.service(), 30000));
        QVERIFY(ping(rig.client()));
        const QString device = rig.client().tunnelDevice();
        QCOMPARE(routeDevice(rig.client(), neighbour), device);
        QCOMPARE(routeDevice(rig.client(), neighbour, wireguardMark(rig.client(), device)), link);

        QCOMPARE(errorOf(tunnel.stop()), QString());
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::disconnected, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(wireguardGoPid(rig.client()), qint64(0), 5000);
        QCOMPARE(mainRoutesBy(rig.client(), link), linkRoutes);
        QVERIFY(ping(rig.client(), neighbour));
    }

    // Without a keepalive nothing would go out on an idle link; the service starts the first
    // handshake itself, and afterwards the configuration's "no keepalive" is what stays.
    void connectsWithoutKeepaliveOrTraffic()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-e2e-a")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-e2e-b"), QStringLiteral("10.77.200.0/24")));
        const QString config = withoutKeepalive(rig.peer().clientConfig());
        QVERIFY(!config.contains(QStringLiteral("PersistentKeepalive")));

        // A deadline long enough for any first handshake, short enough that waiting for one
        // that never starts would show as no_connection well within the test's bound.
        VERIFY_NO_ERROR(
            rig.startService({QStringLiteral("0")}, {QStringLiteral("--handshake-timeout"), QStringLiteral("5")}));
        TunnelClient tunnel(rig.socketPath());
        QSignalSpy stages(&tunnel, &TunnelClient::stageChanged);
        QCOMPARE(errorOf(tunnel.start(QStringLiteral("peer#1"), config)), QString());
        QVERIFY(reachesStage(tunnel, TunnelStage::connected, rig.service(), 20000));
        QVERIFY2(!seen(stages).contains(TunnelStage::noConnection),
                 qPrintable(QString::fromLocal8Bit(rig.service().log())));

        const QString device = rig.client().tunnelDevice();
        QVERIFY(!device.isEmpty());
        const QString keepalive = rig.client().run(
            {QStringLiteral("wg"), QStringLiteral("show"), device, QStringLiteral("persistent-keepalive")});
        QVERIFY2(keepalive.trimmed().endsWith(QStringLiteral("\toff")), qPrintable(keepalive));
        QVERIFY(ping(rig.client()));
        QCOMPARE(errorOf(tunnel.stop()), QString());
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::disconnected, 15000);
    }

    // A service killed without a chance to clean up leaves policy rules behind (and, when its
    // wireguard-go cannot exit either, a device and a UAPI socket); the next run removes
    // them before it listens. The program's client follows: connected, then no service,
    // then the restarted service's disconnected.
    void restartAfterAKillRemovesWhatWasLeft_data()
    {
        QTest::addColumn<bool>("wireguardStuck");
        QTest::newRow("service killed") << false;
        QTest::newRow("service killed, wireguard-go stuck") << true;
    }
    void restartAfterAKillRemovesWhatWasLeft()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        QFETCH(bool, wireguardStuck);
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-e2e-r")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-e2e-s"), QStringLiteral("0.0.0.0/0, ::/0")));
        const QString before = networkState(rig.client());

        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
        TunnelClient tunnel(rig.socketPath());
        QCOMPARE(errorOf(tunnel.start(QStringLiteral("peer#1"), rig.peer().clientConfig())), QString());
        QVERIFY(reachesStage(tunnel, TunnelStage::connected, rig.service(), 30000));
        QVERIFY(tunnel.serviceAvailable());
        const QString device = rig.client().tunnelDevice();
        const QString socket = QStringLiteral("/var/run/wireguard/%1.sock").arg(device);
        const qint64 wireguard = wireguardGoPid(rig.client());
        QVERIFY(wireguard > 0);
        if (wireguardStuck)
            QCOMPARE(::kill(pid_t(wireguard), SIGSTOP), 0);  // it cannot act on its parent's death

        rig.service().kill();
        QTRY_COMPARE(tunnel.stage(), TunnelStage::noConnection);  // never "connected" without a service
        QVERIFY(!tunnel.serviceAvailable());
        if (wireguardStuck) {
            QVERIFY(QFile::exists(socket));
            QVERIFY(!rig.client().tunnelDevice().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(wireguardGoPid(rig.client()), qint64(0), 5000);
        }
        QVERIFY2(networkState(rig.client()) != before, "the killed service should have left its rules");

        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
        // Cleaned before listening: by the time the socket answers, the namespace is as it was.
        QCOMPARE(networkState(rig.client()), before);
        QVERIFY(!QFile::exists(socket));
        QTRY_VERIFY_WITH_TIMEOUT(tunnel.serviceAvailable(), 10000);  // the client comes back by itself
        QTRY_COMPARE(tunnel.stage(), TunnelStage::disconnected);
        if (wireguardStuck)
            ::kill(pid_t(wireguard), SIGKILL);
    }

    // The program going away (killed, or quit) leaves the tunnel up, as other desktop clients
    // do; a new run of it is told "connected" and can disconnect.
    void aNewRunOfTheProgramFindsTheTunnelUp()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-e2e-u")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-e2e-v"), QStringLiteral("10.77.200.0/24")));
        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
        {
            TunnelClient firstRun(rig.socketPath());
            QCOMPARE(errorOf(firstRun.start(QStringLiteral("peer#1"), rig.peer().clientConfig())), QString());
            QVERIFY(reachesStage(firstRun, TunnelStage::connected, rig.service(), 30000));
        }  // its connection closes as if the program had been killed
        QVERIFY(ping(rig.client()));

        TunnelClient secondRun(rig.socketPath());
        QTRY_COMPARE(secondRun.stage(), TunnelStage::connected);
        QCOMPARE(errorOf(secondRun.stop()), QString());
        QTRY_COMPARE_WITH_TIMEOUT(secondRun.stage(), TunnelStage::disconnected, 15000);
        QVERIFY(!ping(rig.client()));
    }

    // Shutting the service down while a tunnel is up removes it as stop would.
    void terminationCleansUp()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-e2e-t")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-e2e-q"), QStringLiteral("0.0.0.0/0")));
        const QString before = networkState(rig.client());

        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
        TunnelClient tunnel(rig.socketPath());
        QSignalSpy stages(&tunnel, &TunnelClient::stageChanged);
        QCOMPARE(errorOf(tunnel.start(QStringLiteral("peer#1"), rig.peer().clientConfig())), QString());
        QVERIFY(reachesStage(tunnel, TunnelStage::connected, rig.service(), 30000));

        QCOMPARE(rig.service().terminate(), 0);
        QTRY_COMPARE(tunnel.stage(), TunnelStage::noConnection);
        QVERIFY(seen(stages).contains(TunnelStage::exiting));
        QCOMPARE(networkState(rig.client()), before);
    }

    // A handshake that cannot happen at first is reported as no_connection; WireGuard keeps
    // trying, and once the path to the peer works the tunnel reports connected after all.
    void lateHandshakeStillConnects()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-e2e-l")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-e2e-m"), QStringLiteral("10.77.200.0/24")));
        const QString link = rig.client().linkStartingWith(QStringLiteral("vsc"));
        QVERIFY(!link.isEmpty());
        bool ok = false;
        rig.client().run(
            {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("down")}, &ok);
        QVERIFY(ok);

        VERIFY_NO_ERROR(
            rig.startService({QStringLiteral("0")}, {QStringLiteral("--handshake-timeout"), QStringLiteral("1")}));
        TunnelClient tunnel(rig.socketPath());
        QCOMPARE(errorOf(tunnel.start(QStringLiteral("peer#1"), rig.peer().clientConfig())), QString());
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::noConnection, 15000);
        QVERIFY(rig.service().isRunning());  // noConnection here is the tunnel's, not a lost service

        rig.client().run(
            {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("up")}, &ok);
        QVERIFY(ok);
        QVERIFY(reachesStage(tunnel, TunnelStage::connected, rig.service(), 60000));
        QVERIFY(ping(rig.client()));
        QCOMPARE(errorOf(tunnel.stop()), QString());
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::disconnected, 15000);
    }

    // wireguard-go going away takes the tunnel with it: disconnected, and nothing left over.
    void wireguardGoDyingDisconnects()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-e2e-k")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-e2e-n"), QStringLiteral("0.0.0.0/0")));
        const QString before = networkState(rig.client());

        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
        TunnelClient tunnel(rig.socketPath());
        QCOMPARE(errorOf(tunnel.start(QStringLiteral("peer#1"), rig.peer().clientConfig())), QString());
        QVERIFY(reachesStage(tunnel, TunnelStage::connected, rig.service(), 30000));

        const qint64 pid = wireguardGoPid(rig.client());
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::disconnected, 15000);
        QCOMPARE(networkState(rig.client()), before);
        QVERIFY(rig.service().isRunning());
    }
};

QTEST_GUILESS_MAIN(TestTunnelEndToEnd)
#include "tst_tunnel_e2e.moc"
