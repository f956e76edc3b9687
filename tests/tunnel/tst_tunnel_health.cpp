// The service watches a connected tunnel by itself: a server that stops answering is
// reported lost (stage reconnect) within seconds, with traffic flowing or from the first
// packet of an idle tunnel, and connected again once it answers; a short outage loses
// nothing, and an idle tunnel costs the server no packet beyond its keepalive; a change of the
// network under the tunnel, or waking up from suspend, has a handshake provoked at once,
// and a server known by host name looked up again. Real tunnels between network
// namespaces; logind stood in for on a private bus, a resolver in the peer's namespace.
#include "call_result.h"
#include "dbus_mock_service.h"
#include "platform/linux/tunnel_client.h"
#include "privileges.h"
#include "standin_resolver.h"
#include "tunnel_rig.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString peerTunnelAddress = QStringLiteral("10.77.200.1");

// Traffic through the tunnel for as long as it lives: five pings a second.
std::unique_ptr<QProcess> startPinging(const TestNetns &client)
{
    auto ping = std::make_unique<QProcess>();
    ping->start(QStringLiteral("ip"),
                {QStringLiteral("netns"), QStringLiteral("exec"), client.name(), QStringLiteral("ping"),
                 QStringLiteral("-q"), QStringLiteral("-i"), QStringLiteral("0.2"), peerTunnelAddress});
    ping->waitForStarted();
    return ping;
}

// Drops (or lets through again) everything arriving at the peer: a server gone silent.
bool silencePeer(const StandinPeer &peer, bool silent)
{
    bool ok = false;
    if (silent)
        runProgram(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), peer.namespaceName(), QStringLiteral("nft"),
                    QStringLiteral("add table inet silence; add chain inet silence in { type filter hook input "
                                   "priority 0; policy drop; }")},
                   &ok);
    else
        runProgram(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), peer.namespaceName(), QStringLiteral("nft"),
                    QStringLiteral("delete table inet silence")},
                   &ok);
    return ok;
}

// Runs an nft script in the peer's namespace.
bool peerNft(const StandinPeer &peer, const QString &script)
{
    bool ok = false;
    runProgram(QStringLiteral("ip"),
               {QStringLiteral("netns"), QStringLiteral("exec"), peer.namespaceName(), QStringLiteral("nft"), script},
               &ok);
    return ok;
}

// WireGuard packets that reached the peer since countAtPeer() began counting.
qint64 packetsAtPeer(const StandinPeer &peer)
{
    const QString text = runProgram(QStringLiteral("ip"),
                                    {QStringLiteral("netns"), QStringLiteral("exec"), peer.namespaceName(),
                                     QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("counter"),
                                     QStringLiteral("inet"), QStringLiteral("count"), QStringLiteral("wg")});
    return text.section(QStringLiteral("packets "), 1).section(u' ', 0, 0).toLongLong();
}

bool countAtPeer(const StandinPeer &peer, const QString &port)
{
    return peerNft(peer,
                   QStringLiteral("add table inet count; add counter inet count wg; add chain inet count in { "
                                  "type filter hook input priority -30; }; add rule inet count in udp dport %1 "
                                  "counter name wg")
                       .arg(port));
}

// A client and a peer for the tunnel's prefix, the service started: an error text, or empty.
QString prepare(TunnelRig &rig, const QString &client, const QString &peer)
{
    QString error = rig.createClient(client);
    if (error.isEmpty())
        error = rig.addPeer(peer, QStringLiteral("10.77.200.0/24"));
    if (error.isEmpty())
        error = rig.startService({QStringLiteral("0")});
    return error;
}

// A connected tunnel through the rig's service, with the service's log shown on failure.
bool bringUp(TunnelClient &tunnel, TunnelRig &rig, const QString &config = {})
{
    if (!errorOf(tunnel.start(rig.peerEndpoint() + QStringLiteral("#1"),
                              config.isEmpty() ? rig.peer().clientConfig() : config))
             .isEmpty())
        return false;
    if (QTest::qWaitFor([&] { return tunnel.stage() == TunnelStage::connected; }, 30000))
        return true;
    qWarning().noquote() << "not connected; the service's log:\n" << rig.service().log();
    return false;
}
}  // namespace

class TestTunnelHealth : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<TunnelStage>(); }
    void init() { REQUIRE_TUNNEL_PREREQUISITES(); }

    // With traffic flowing: unanswered for 500 ms, asked twice within 1.5 s, lost about
    // 2.5 s after the silence began (the bound leaves room for a busy machine).
    void aServerThatStopsAnsweringIsLostThenFoundAgain()
    {
        TunnelRig rig;
        VERIFY_NO_ERROR(prepare(rig, QStringLiteral("vt-health-c"), QStringLiteral("vt-health-p")));
        TunnelClient tunnel(rig.socketPath());
        QVERIFY(bringUp(tunnel, rig));
        const auto pinging = startPinging(rig.client());
        QTest::qWait(3000);  // traffic both ways: nothing to look into
        if (rig.service().log().contains("handshake provoked"))
            qWarning().noquote() << rig.service().log();
        QVERIFY(!rig.service().log().contains("handshake provoked"));

        QElapsedTimer silent;
        silent.start();
        QVERIFY(silencePeer(rig.peer(), true));
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::reconnect, 4000);
        qInfo() << "lost after" << silent.elapsed() << "ms";
        QCOMPARE(rig.service().log().count("health: handshake provoked"), 2);  // asked once more
        QVERIFY(rig.service().log().contains("health: the server does not answer: lost"));

        QVERIFY(silencePeer(rig.peer(), false));
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::connected, 30000);
        QVERIFY(rig.service().log().contains("health: the server answers again: recovered"));
    }

    // A second of dropped packets with traffic flowing: the server is asked, answers once the
    // path is back, and the tunnel is never lost.
    void aShortOutageLosesNothing()
    {
        TunnelRig rig;
        VERIFY_NO_ERROR(prepare(rig, QStringLiteral("vt-health-o"), QStringLiteral("vt-health-r")));
        TunnelClient tunnel(rig.socketPath());
        QVERIFY(bringUp(tunnel, rig));
        QSignalSpy stages(&tunnel, &TunnelClient::stageChanged);
        const auto pinging = startPinging(rig.client());
        QTest::qWait(2000);

        QVERIFY(silencePeer(rig.peer(), true));
        QTest::qWait(1000);
        QVERIFY(silencePeer(rig.peer(), false));
        QTest::qWait(8000);  // longer than any bound of the watch
        QVERIFY2(stages.isEmpty(), rig.service().log().constData());
        QCOMPARE(tunnel.stage(), TunnelStage::connected);
        QVERIFY(!rig.service().log().contains("lost"));
    }

    // An idle tunnel: nothing but the configured keepalive reaches the server, however long.
    // The first packet sent once the server is gone is seen within a second, and the tunnel
    // lost about 2.5 s after that.
    void anIdleTunnelIsLeftAloneUntilItsFirstPacketGoesUnanswered()
    {
        TunnelRig rig;
        VERIFY_NO_ERROR(prepare(rig, QStringLiteral("vt-health-i"), QStringLiteral("vt-health-j")));
        TunnelClient tunnel(rig.socketPath());
        QVERIFY(bringUp(tunnel, rig));
        QTest::qWait(2000);  // the bring-up's own packets are done
        QVERIFY(countAtPeer(rig.peer(), rig.peerEndpoint().section(u':', -1)));
        QTest::qWait(12000);
        QVERIFY2(packetsAtPeer(rig.peer()) <= 1, rig.service().log().constData());  // one keepalive (every 25 s)
        QVERIFY(!rig.service().log().contains("handshake provoked"));

        QVERIFY(silencePeer(rig.peer(), true));
        QTest::qWait(2000);
        QElapsedTimer sending;
        sending.start();
        const auto pinging = startPinging(rig.client());
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::reconnect, 4500);
        qInfo() << "lost" << sending.elapsed() << "ms after the first packet";
    }

    // The client's link goes down and up (a Wi-Fi reconnect): a handshake is provoked once
    // the network settles, answered over the link that is back, and the tunnel stays up.
    void aNetworkChangeProvokesAHandshake()
    {
        TunnelRig rig;
        VERIFY_NO_ERROR(prepare(rig, QStringLiteral("vt-health-n"), QStringLiteral("vt-health-q")));
        TunnelClient tunnel(rig.socketPath());
        QVERIFY(bringUp(tunnel, rig));
        QSignalSpy stages(&tunnel, &TunnelClient::stageChanged);

        const QString link = rig.client().linkStartingWith(QStringLiteral("vsc"));
        QVERIFY(!link.isEmpty());
        for (const char *state : {"down", "up"}) {
            bool ok = false;
            rig.client().run(
                {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), link, QString::fromLatin1(state)},
                &ok);
            QVERIFY(ok);
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.service().log().contains("health: checking after link " + link.toUtf8()), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.service().log().contains("health: handshake provoked"), 5000);
        bool ok = false;
        rig.client().run({QStringLiteral("ping"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                          QStringLiteral("5"), peerTunnelAddress},
                         &ok);
        QVERIFY2(ok, rig.service().log().constData());
        QCOMPARE(tunnel.stage(), TunnelStage::connected);
        QVERIFY(stages.isEmpty());  // answered at once: never lost
    }

    // A server known by host name (a user's own, on dynamic DNS) moves to a new address while
    // the machine changes networks. Everything is blocked outside the tunnel all along
    // (blocking without the tunnel, a configuration routing everything): the service's own
    // questions get out, and other programs' DNS does not. The name is found at bring-up
    // although the system's resolver is blocked too, and again after the change.
    void aServerKnownByNameIsFollowedToItsNewAddress()
    {
        const QString name = QStringLiteral("wg.velmora.test");
        const QString serverB = QStringLiteral("10.77.211.2");
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-health-d")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-health-e"), QStringLiteral("0.0.0.0/0")));
        const QString serverA = rig.peerEndpoint().section(u':', 0, 0);
        // B: a second address of the peer, reached over the same link.
        const QString peerNetns = rig.peer().namespaceName();
        const QString peerLink = firstLinkStartingWith(
            runProgram(QStringLiteral("ip"),
                       {QStringLiteral("-n"), peerNetns, QStringLiteral("-o"), QStringLiteral("link")}),
            QStringLiteral("vsp"));
        bool ok = false;
        runProgram(QStringLiteral("ip"),
                   {QStringLiteral("-n"), peerNetns, QStringLiteral("address"), QStringLiteral("add"),
                    serverB + QStringLiteral("/32"), QStringLiteral("dev"), peerLink},
                   &ok);
        QVERIFY(ok);
        rig.client().run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                          serverB + QStringLiteral("/32"), QStringLiteral("via"), serverA},
                         &ok);
        QVERIFY(ok);
        StandinResolver resolver;
        VERIFY_NO_ERROR(resolver.start(peerNetns, serverA, name, serverA));
        QVERIFY(rig.client().setResolvConf("nameserver " + serverA.toLatin1() + '\n'));
        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
        TunnelClient tunnel(rig.socketPath());
        QCOMPARE(errorOf(tunnel.setFirewall(true, true)), QString());

        QString config = rig.peer().clientConfig();
        config.replace(QStringLiteral("Endpoint = ") + serverA, QStringLiteral("Endpoint = ") + name);
        QVERIFY(config.contains(QStringLiteral("Endpoint = ") + name + u':'));
        QVERIFY(bringUp(tunnel, rig, config));
        QVERIFY(rig.service().log().contains("asking the network's resolvers directly"));
        const auto othersLookUp = [&] {
            bool found = false;
            rig.client().run({QStringLiteral("getent"), QStringLiteral("hosts"), name}, &found);
            return found;
        };
        QVERIFY(!othersLookUp());

        // The server moves: A stops answering WireGuard, the name gives B.
        runProgram(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), peerNetns, QStringLiteral("nft"),
                    QStringLiteral("add table inet moved; add chain inet moved in { type filter hook input priority 0; "
                                   "}; add rule inet moved in ip daddr %1 udp dport 51820 drop")
                        .arg(serverA)},
                   &ok);
        QVERIFY(ok);
        QVERIFY(resolver.setAnswer(serverB));
        // The machine gets a new address (another network, as the service sees it).
        rig.client().run({QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"),
                          QStringLiteral("10.77.219.9/32"), QStringLiteral("dev"),
                          rig.client().linkStartingWith(QStringLiteral("vsc"))},
                         &ok);
        QVERIFY(ok);
        QTRY_VERIFY2_WITH_TIMEOUT(rig.service().log().contains("endpoint " + name.toUtf8() + " now resolves to "
                                                               + serverB.toUtf8() + ":51820"),
                                  rig.service().log().constData(), 10000);
        rig.client().run({QStringLiteral("ping"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                          QStringLiteral("5"), peerTunnelAddress},
                         &ok);
        QVERIFY2(ok, rig.service().log().constData());
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::connected, 15000);
        QVERIFY(!othersLookUp());
        // Asked at bring-up and again after the change (only the service's questions got through).
        QVERIFY(resolver.questions().count("asked " + name.toUtf8() + " 1") >= 2);
    }

    // logind says the machine woke up: a handshake within a second.
    void wakingUpProvokesAHandshake()
    {
        DbusMockService logind;
        VERIFY_NO_ERROR(logind.start(DbusMockService::Bus::system, QStringLiteral("logind"),
                                     QStringLiteral("org.freedesktop.login1")));
        qputenv(logind.addressVariable(), logind.address().toUtf8());  // for the service started next
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-health-s")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-health-t"), QStringLiteral("10.77.200.0/24")));
        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
        qunsetenv(logind.addressVariable());
        QVERIFY2(!rig.service().log().contains("not following suspend"), rig.service().log().constData());
        TunnelClient tunnel(rig.socketPath());
        QVERIFY(bringUp(tunnel, rig));

        for (const bool goingToSleep : {true, false}) {
            QString error;
            logind.call(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.DBus.Mock"),
                        QStringLiteral("EmitSignal"),
                        {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                         QStringLiteral("b"), QVariant::fromValue(QVariantList{goingToSleep})},
                        &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.service().log().contains("health: checking after resume"), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.service().log().contains("health: handshake provoked"), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::connected, 15000);
        QCOMPARE(rig.service().log().count("health: checking after"), 1);  // going to sleep is no news
    }
};

QTEST_GUILESS_MAIN(TestTunnelHealth)
#include "tst_tunnel_health.moc"
