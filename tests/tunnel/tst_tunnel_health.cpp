// The service watches a connected tunnel by itself: a server that stops answering is
// reported lost (stage reconnect) and connected again once it answers; a change of the
// network under the tunnel, or waking up from suspend, has a handshake provoked at once.
// Real tunnels between network namespaces; logind stood in for on a private bus.
#include "call_result.h"
#include "dbus_mock_service.h"
#include "platform/linux/tunnel_client.h"
#include "privileges.h"
#include "tunnel_rig.h"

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

// A connected tunnel through the rig's service, with the service's log shown on failure.
bool bringUp(TunnelClient &tunnel, TunnelRig &rig)
{
    if (!errorOf(tunnel.start(rig.peerEndpoint() + QStringLiteral("#1"), rig.peer().clientConfig())).isEmpty())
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

    // Lost within the silence the rule waits for plus the answer's bound (about 17 s).
    void aServerThatStopsAnsweringIsLostThenFoundAgain()
    {
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-health-c")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-health-p"), QStringLiteral("10.77.200.0/24")));
        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
        TunnelClient tunnel(rig.socketPath());
        QVERIFY(bringUp(tunnel, rig));
        const auto pinging = startPinging(rig.client());
        QTest::qWait(3000);  // traffic both ways: nothing to look into
        if (rig.service().log().contains("handshake provoked"))
            qWarning().noquote() << rig.service().log();
        QVERIFY(!rig.service().log().contains("handshake provoked"));

        QVERIFY(silencePeer(rig.peer(), true));
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::reconnect, 30000);
        QVERIFY(rig.service().log().contains("health: handshake provoked"));
        QVERIFY(rig.service().log().contains("health: the server does not answer: lost"));

        QVERIFY(silencePeer(rig.peer(), false));
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.stage(), TunnelStage::connected, 30000);
        QVERIFY(rig.service().log().contains("health: the server answers again: recovered"));
    }

    // The client's link goes down and up (a Wi-Fi reconnect): a handshake is provoked once
    // the network settles, answered over the link that is back, and the tunnel stays up.
    void aNetworkChangeProvokesAHandshake()
    {
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-health-n")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-health-q"), QStringLiteral("10.77.200.0/24")));
        VERIFY_NO_ERROR(rig.startService({QStringLiteral("0")}));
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
