// The leak check against the real tunnel service: a client namespace with a tunnel to the
// stand-in peer, the IP-location stand-in and the leak-check zone's stand-in behind the peer
// (reached over the link with the tunnel down, through it with the tunnel up). With the
// tunnel up nothing leaks: the service's probes stay in, websites see the tunnel's address,
// the zone is asked through the tunnel. The split tunnel reaches the real service the same way:
// what the program sends is what the service then reports for this user.
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <unistd.h>

#include "base/app_settings.h"
#include "enter_network.h"
#include "geoip_service.h"
#include "leak_check.h"
#include "leak_dns_service.h"
#include "line_client.h"
#include "platform/linux/tunnel_client.h"
#include "privileges.h"
#include "split_tunnel_settings.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "test_http_client.h"
#include "tunnel_rig.h"
#include "verify_no_error.h"
#include "vpn_connection.h"

namespace {
const QString tunnelAddress = QStringLiteral("10.77.200.2");
const QString zone = QStringLiteral("leak.velmora.test");

// Blocks for up to ten seconds. ok becomes true only if the program ended in that time with exit
// code 0; the output is returned either way, so callers check ok before relying on it.
QString runIn(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    *ok = process.waitForFinished(10000) && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput());
}
}  // namespace

class TestLeakCheckThroughTunnel : public QObject
{
    Q_OBJECT

    int m_ownNetworkFd = -1;
    std::unique_ptr<TunnelRig> m_rig;
    // Held by pointer so that each object can be made once the process is in the right namespace,
    // and released in a chosen order.
    std::unique_ptr<GeoipService> m_geoip;
    std::unique_ptr<LeakDnsService> m_zone;
    std::unique_ptr<TunnelClient> m_backend;
    std::unique_ptr<VpnConnection> m_vpn;

    // Both stand-ins on the peer's link, at the address the peer's AllowedIPs include.
    void placeTheServicesBehindThePeer()
    {
        const QString peerLinkAddress = m_rig->peerEndpoint().section(u':', 0, 0);
        bool ok = false;
        // A line of the output looks like "2: veth0@if3: <...>". The part after the first colon is
        // " veth0@if3"; trimmed and cut at the @, it leaves veth0.
        const QString peerLink = runIn(QStringLiteral("ip"),
                                       {"-n", m_rig->peer().namespaceName(), "-o", "link", "show", "type", "veth"}, &ok)
                                     .section(u':', 1, 1)
                                     .trimmed()
                                     .section(u'@', 0, 0);
        QVERIFY(ok);
        runIn(QStringLiteral("ip"),
              {"-n", m_rig->peer().namespaceName(), "addr", "add",
               QStringLiteral("%1/32").arg(GeoipService::peerAddress), "dev", peerLink},
              &ok);
        QVERIFY(ok);
        m_rig->client().run({"ip", "route", "add", "10.77.210.0/24", "via", peerLinkAddress}, &ok);
        QVERIFY(ok);
        QVERIFY(enterNetwork(namespacePath(m_rig->peer().namespaceName())));
        const QHostAddress behind(QString::fromLatin1(GeoipService::peerAddress));
        m_geoip = std::make_unique<GeoipService>(GeoipService::Options{.address = behind});
        m_zone = std::make_unique<LeakDnsService>(LeakDnsService::Options{.address = behind, .zone = zone});
        QVERIFY2(m_zone->isListening(), qPrintable(m_zone->errorString()));
    }

    // Opens a fresh connection for each call. No connection or no reply gives an empty object,
    // which a polling comparison sees as an empty mode and tries again.
    QJsonObject serviceStatus()
    {
        LineClient client;
        if (!client.connectTo(m_rig->socketPath()))
            return {};
        client.sendRequest(1, QStringLiteral("status"));
        const auto reply = client.nextReply();
        return reply ? reply->value(u"status").toObject() : QJsonObject();
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        // Taken before any move: afterwards this path names the namespace entered, and the
        // descriptor is the way back.
        m_ownNetworkFd = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        QVERIFY(m_ownNetworkFd >= 0);
        m_rig = std::make_unique<TunnelRig>();
        VERIFY_NO_ERROR(m_rig->createClient(QStringLiteral("vt-lk-c")));
        VERIFY_NO_ERROR(m_rig->addPeer(QStringLiteral("vt-lk-p"),
                                       QStringLiteral("10.77.200.0/24, %1/32").arg(GeoipService::peerAddress)));
        placeTheServicesBehindThePeer();
        // From here on this process's sockets are the client machine's.
        QVERIFY(enterNetwork(namespacePath(m_rig->client().name())));
        VERIFY_NO_ERROR(m_rig->startService({QString::number(::getuid())}));

        // Settings and stored preferences are in place before the client and the connection that
        // work from them are made.
        auto &settings = AppSettings::instance();
        settings.set(AppSettings::Key::GeoipOrigin, m_geoip->origin());
        settings.set(AppSettings::Key::LeakCheckZone, zone);
        settings.set(AppSettings::Key::LeakCheckDns, QString::fromLatin1(GeoipService::peerAddress));
        installTestHttpClient(this);
        auto *store = PreferenceStore::instance();
        QCoro::waitFor(store->open());
        store->writeText(PrefKey::configKey, m_rig->peer().clientConfig().trimmed());
        store->writeText(PrefKey::currentNode, m_rig->peerEndpoint() + QStringLiteral("#1"));
        m_backend = std::make_unique<TunnelClient>(m_rig->socketPath(), ::getuid());
        // Takes a plain pointer to the backend, which therefore has to outlive it.
        m_vpn = std::make_unique<VpnConnection>(m_backend.get(), nullptr);
        m_vpn->splitTunnel()->load();
        m_vpn->follow();
        m_vpn->restoreChosenServer();
        QTRY_VERIFY(m_backend->serviceAvailable());
        QCoro::waitFor(m_vpn->initialize());
    }

    void withoutTheTunnelNothingIsChecked()
    {
        const LeakCheckResult result = QCoro::waitFor(LeakCheck::run(m_vpn.get()));
        QVERIFY(!result.connected);
        // Without a tunnel the overall answer is failed, so a check that could not be made is not
        // taken for a clean one.
        QCOMPARE(result.overall(), LeakCheckResult::Answer::failed);
    }

    void theSplitTunnelReachesTheService()
    {
        m_vpn->splitTunnel()->setChosen(QStringLiteral("firefox"), true);
        m_vpn->splitTunnel()->setMode(QStringLiteral("exclude"));
        // The change reaches the service asynchronously, so its status is asked for until the mode
        // matches.
        QTRY_COMPARE(serviceStatus().value(u"splitTunnel").toObject().value(u"mode").toString(),
                     QStringLiteral("exclude"));
        // Also leaves the split tunnel off for the leak check that follows.
        m_vpn->splitTunnel()->setMode(QStringLiteral("off"));
        QTRY_COMPARE(serviceStatus().value(u"splitTunnel").toObject().value(u"mode").toString(), QStringLiteral("off"));
    }

    void withTheTunnelUpNothingLeaks()
    {
        m_vpn->toggle();
        // Allows 30 seconds for the connection; on a timeout the service's log becomes the failure
        // message.
        QTRY_VERIFY2_WITH_TIMEOUT(m_vpn->stage() == TunnelStage::connected, m_rig->service().log().constData(), 30000);
        const LeakCheckResult result = QCoro::waitFor(LeakCheck::run(m_vpn.get()));
        QVERIFY(result.connected);
        QCOMPARE(LeakCheckResult::answerName(result.probes), QStringLiteral("clean"));
        // An outside count of 0 would also fit a check that sent no probes, so there must be
        // counts first.
        QVERIFY2(!result.probeCounts.isEmpty(), qPrintable(result.text()));
        QCOMPARE(result.outside, 0);
        QCOMPARE(result.seenAddress, tunnelAddress);
        QCOMPARE(LeakCheckResult::answerName(result.address), QStringLiteral("clean"));
        QCOMPARE(result.resolverSeen, tunnelAddress);
        QCOMPARE(LeakCheckResult::answerName(result.dns), QStringLiteral("clean"));
        QCOMPARE(result.overall(), LeakCheckResult::Answer::clean);
    }

    // Back to this process's own network first, so that the namespaces' clean-up, which ends
    // every process inside them, spares the test.
    void cleanupTestCase()
    {
        if (m_vpn) {
            m_vpn->disconnectByUser();
            // Lets the service answer the disconnect before the client that sent it is destroyed.
            QTRY_VERIFY(!m_backend->awaitingReplies());
        }
        m_vpn.reset();
        m_backend.reset();
        PreferenceStore::instance()->waitForWrites();
        // A negative descriptor means initTestCase stopped before it made the rig or entered
        // another namespace, so nothing is left to undo.
        if (m_ownNetworkFd < 0)
            return;
        // Moves only the calling thread; CLONE_NEWNET makes the call fail if the descriptor is not
        // a network namespace.
        QVERIFY(::setns(m_ownNetworkFd, CLONE_NEWNET) == 0);
        ::close(m_ownNetworkFd);
        if (m_rig)
            m_rig->removeService();
        m_zone.reset();
        m_geoip.reset();
        m_rig.reset();
    }
};

QTEST_MAIN(TestLeakCheckThroughTunnel)
#include "tst_leak_check_through_tunnel.moc"
