// The point of a VPN, seen on the IP location page: opened with the tunnel down it shows the
// address of this machine's link; opened again with a real tunnel up, the tunnel's address
// and another place. The geolocation stand-in sits behind the WireGuard peer (in the
// peer's network namespace), so the same request reaches it directly or through the tunnel.
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QtTest>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "app_engine.h"
#include "base/app_settings.h"
#include "call_result.h"
#include "controller_registry.h"
#include "custom_interceptor.h"
#include "enter_network.h"
#include "geoip_service.h"
#include "home_logic.h"
#include "http/http_client.h"
#include "page_stack.h"
#include "platform/linux/tunnel_client.h"
#include "privileges.h"
#include "program_window.h"
#include "test_certificates.h"
#include "test_http_client.h"
#include "tunnel_rig.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
const QString tunnelAddress = QStringLiteral("10.77.200.2");

}  // namespace

class TestIpThroughTunnel : public QObject
{
    Q_OBJECT

    const QString m_ownNetwork = QStringLiteral("/proc/%1/ns/net").arg(::getpid());
    int m_ownNetworkFd = -1;
    std::unique_ptr<TunnelRig> m_rig;
    std::unique_ptr<GeoipService> m_geoip;
    QString m_linkAddress;  // this machine's address on the link to the peer
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_screen;

    // The stage as the program follows it (the VPN tab shows this one).
    TunnelStage programStage() const
    {
        HomeLogic *home = ControllerRegistry::instance()->find<HomeLogic>();
        return home ? home->stage() : TunnelStage::disconnected;
    }

    QString shownAddress() { return m_screen.textOf(QStringLiteral("ipValue")); }

    void openIpPage()
    {
        while (PageStack::instance()->depth() > 1)
            PageStack::instance()->close(PageStack::instance()->top());
        PageStack::instance()->push(QStringLiteral("MapPage"));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("MapPage"));
    }

    // The geolocation service on the peer's link, and this machine's route to it over that link.
    void placeTheServiceBehindThePeer()
    {
        const QString peerLinkAddress = m_rig->peerEndpoint().section(u':', 0, 0);
        m_linkAddress = peerLinkAddress.section(u'.', 0, 2) + QStringLiteral(".2");
        const QString peerLink = runProgram(QStringLiteral("ip"),
                                            {QStringLiteral("-n"), m_rig->peer().namespaceName(), QStringLiteral("-o"),
                                             QStringLiteral("link"), QStringLiteral("show"), QStringLiteral("type"),
                                             QStringLiteral("veth")})
                                     .section(u':', 1, 1)
                                     .trimmed()
                                     .section(u'@', 0, 0);
        bool ok = false;
        runProgram(QStringLiteral("ip"),
                   {QStringLiteral("-n"), m_rig->peer().namespaceName(), QStringLiteral("addr"), QStringLiteral("add"),
                    QStringLiteral("%1/32").arg(GeoipService::peerAddress), QStringLiteral("dev"), peerLink},
                   &ok);
        QVERIFY(ok);
        // The peer's whole service range, as the stack routes it: the tunnel's narrower route
        // to the service's own address takes precedence while the tunnel is up.
        m_rig->client().run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                             QStringLiteral("10.77.210.0/24"), QStringLiteral("via"), peerLinkAddress},
                            &ok);
        QVERIFY(ok);
        QVERIFY(enterNetwork(namespacePath(m_rig->peer().namespaceName())));
        m_geoip = std::make_unique<GeoipService>(
            GeoipService::Options{.address = QHostAddress(QString::fromLatin1(GeoipService::peerAddress))});
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        m_ownNetworkFd = ::open(QFile::encodeName(m_ownNetwork).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(m_ownNetworkFd >= 0);
        m_rig = std::make_unique<TunnelRig>();
        VERIFY_NO_ERROR(m_rig->createClient(QStringLiteral("vt-ip-c")));
        VERIFY_NO_ERROR(m_rig->addPeer(QStringLiteral("vt-ip-p"),
                                       QStringLiteral("10.77.200.0/24, %1/32").arg(GeoipService::peerAddress)));
        placeTheServiceBehindThePeer();
        // From here on this process's sockets are the client machine's.
        QVERIFY(enterNetwork(namespacePath(m_rig->client().name())));
        VERIFY_NO_ERROR(m_rig->startService({QStringLiteral("0")}));

        auto &settings = AppSettings::instance();
        settings.set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        settings.set(AppSettings::Key::Mirrors, QString());
        settings.set(AppSettings::Key::TunnelSocket, m_rig->socketPath());
        settings.set(AppSettings::Key::GeoipOrigin, m_geoip->origin());
        prepareLookAndLanguage();
        installTestHttpClient(this);
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_screen.setWindow(m_window);
    }

    // Back to this process's own network first, so that the namespaces' clean-up, which ends
    // every process inside them, spares the test.
    void cleanupTestCase()
    {
        if (m_ownNetworkFd < 0)
            return;
        QVERIFY(::setns(m_ownNetworkFd, CLONE_NEWNET) == 0);
        ::close(m_ownNetworkFd);
        m_rig->removeService();
        m_geoip.reset();
        m_rig.reset();
    }

    // The page is opened once before connecting, so the connection it used is still open
    // when the routes change: what it shows next must come over the new path.
    void theAddressChangesWhenTheTunnelComesUp()
    {
        openIpPage();
        QTRY_COMPARE(shownAddress(), m_linkAddress);
        QCOMPARE(m_screen.textOf(QStringLiteral("cityValue")), GeoipService::directPlace().city);
        QVERIFY(m_screen.snapshot(QStringLiteral("ip-location-direct")));

        TunnelClient tunnel(m_rig->socketPath());
        QCOMPARE(errorOf(tunnel.start(m_rig->peerEndpoint() + QStringLiteral("#1"), m_rig->peer().clientConfig())),
                 QString());
        QTRY_VERIFY2_WITH_TIMEOUT(programStage() == TunnelStage::connected, m_rig->service().log().constData(), 30000);

        openIpPage();
        QTRY_COMPARE(shownAddress(), tunnelAddress);
        QCOMPARE(m_screen.textOf(QStringLiteral("cityValue")), GeoipService::tunnelPlace().city);
        QVERIFY(m_screen.snapshot(QStringLiteral("ip-location-tunnel")));

        QCOMPARE(errorOf(tunnel.stop()), QString());
        QTRY_COMPARE_WITH_TIMEOUT(programStage(), TunnelStage::disconnected, 15000);
        m_screen.click(QStringLiteral("refreshButton"));
        QTRY_COMPARE(shownAddress(), m_linkAddress);
    }
};

QTEST_MAIN(TestIpThroughTunnel)
#include "tst_ip_through_tunnel.moc"
