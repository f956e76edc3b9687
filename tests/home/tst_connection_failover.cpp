// A laptop's bad day, through the real window: connected to server A, A stops answering;
// the service asks A once more and reports the tunnel lost, the program switches to B at
// once, within seconds, the page and the preferences name B, and the desktop was told. A
// counting table on the far side sees no packet for the tunnel's prefix in the clear all the
// while. A and B are two addresses of one stand-in peer (as the stand-in stack's ten are),
// in namespaces.
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QtTest>
#include <unistd.h>

#include "app_locale.h"
#include "base/app_settings.h"
#include "dbus_mock_service.h"
#include "home_logic.h"
#include "platform/linux/tunnel_client.h"
#include "privileges.h"
#include "program_window.h"
#include "rig_program.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "stored_choice_setup.h"
#include "tunnel_rig.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
const QString serverB = QStringLiteral("10.77.211.2");
const QString tunnelPeer = QStringLiteral("10.77.200.1");
}  // namespace

class TestConnectionFailover : public QObject
{
    Q_OBJECT

    DbusMockService m_desktop;
    std::unique_ptr<TunnelRig> m_rig;
    QString m_serverA;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

    bool peerRun(const QStringList &command) const
    {
        bool ok = false;
        runProgram(
            QStringLiteral("ip"),
            QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_rig->peer().namespaceName()} + command, &ok);
        return ok;
    }
    // Packets for the tunnel's prefix that reached the peer's side outside the tunnel.
    qint64 clearPackets() const
    {
        const QString text = runProgram(QStringLiteral("ip"),
                                        {QStringLiteral("netns"), QStringLiteral("exec"), m_rig->peer().namespaceName(),
                                         QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("counter"),
                                         QStringLiteral("inet"), QStringLiteral("failover"), QStringLiteral("clear")});
        return text.section(QStringLiteral("packets "), 1).section(u' ', 0, 0).toLongLong();
    }
    QString shownNote() const
    {
        QQuickItem *text = m_driver.item(QStringLiteral("noteText"));
        return text && text->isVisible() ? text->property("text").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        VERIFY_NO_ERROR(m_desktop.start(DbusMockService::Bus::session, QStringLiteral("notification_daemon"),
                                        QStringLiteral("org.freedesktop.Notifications")));
        qputenv(m_desktop.addressVariable(), m_desktop.address().toUtf8());

        m_rig = std::make_unique<TunnelRig>();
        VERIFY_NO_ERROR(m_rig->createClient(QStringLiteral("vt-failover-c")));
        VERIFY_NO_ERROR(m_rig->addPeer(QStringLiteral("vt-failover-p"), QStringLiteral("10.77.200.0/24")));
        m_serverA = m_rig->peerEndpoint().section(u':', 0, 0);
        // B: a second address of the peer, reached over the same link.
        const QString peerLink = firstLinkStartingWith(runProgram(QStringLiteral("ip"),
                                                                  {QStringLiteral("-n"), m_rig->peer().namespaceName(),
                                                                   QStringLiteral("-o"), QStringLiteral("link")}),
                                                       QStringLiteral("vsp"));
        QVERIFY(peerRun({QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"),
                         serverB + QStringLiteral("/32"), QStringLiteral("dev"), peerLink}));
        bool ok = false;
        m_rig->client().run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                             serverB + QStringLiteral("/32"), QStringLiteral("via"), m_serverA},
                            &ok);
        QVERIFY(ok);
        // The far side counts what arrives for the tunnel's prefix outside the tunnel, and can
        // make A go silent.
        QVERIFY(peerRun({QStringLiteral("nft"),
                         QStringLiteral("add table inet failover; add counter inet failover clear; "
                                        "add chain inet failover in { type filter hook input priority -10; }; "
                                        "add rule inet failover in iifname \"%1\" ip daddr 10.77.200.0/24 counter "
                                        "name clear")
                             .arg(peerLink)}));

        VERIFY_NO_ERROR(m_rig->startService({QString::number(::getuid())},
                                            {QStringLiteral("--handshake-timeout"), QStringLiteral("5")}));
        pointProgramAt(*m_rig);
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        QTRY_VERIFY(home());
        QTRY_VERIFY(home()->version() != QString());  // the start-up sequence has run

        // The ranked list: A first, B second, eight that lead nowhere.
        QStringList servers = {m_serverA + QStringLiteral(":51820"), serverB + QStringLiteral(":51820")};
        for (int i = 3; i <= 10; ++i)
            servers << QStringLiteral("10.77.212.%1:51820").arg(i);
        auto *store = PreferenceStore::instance();
        store->writeList(PrefKey::serverList, servers);
        store->writeText(PrefKey::configKey, m_rig->peer().clientConfig());
        store->writeText(PrefKey::currentNode, servers.first() + QStringLiteral("#1"));
        setStoredChoice(home()->vpn(), servers.first() + QStringLiteral("#1"));
        home()->switchTab(0);
    }

    void cleanupTestCase()
    {
        m_engine.clearComponentCache();
        m_rig.reset();
    }

    void aDeadServerIsLeftForTheNextOne()
    {
        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_COMPARE_WITH_TIMEOUT(m_driver.textOf(QStringLiteral("statusText")), QStringLiteral("VPN is connected"),
                                  30000);
        // Traffic both ways first (the watch has seen the server answer), then traffic through
        // the tunnel as a user's programs make it: the loss shows only then.
        QVERIFY(pingThroughTunnel(*m_rig));
        QProcess ping;
        ping.start(QStringLiteral("ip"),
                   {QStringLiteral("netns"), QStringLiteral("exec"), m_rig->client().name(), QStringLiteral("ping"),
                    QStringLiteral("-q"), QStringLiteral("-i"), QStringLiteral("0.2"), tunnelPeer});
        QVERIFY(ping.waitForStarted());

        QElapsedTimer silent;
        silent.start();
        QVERIFY(peerRun({QStringLiteral("nft"),
                         QStringLiteral("add chain inet failover silence { type filter hook input priority -20; }; "
                                        "add rule inet failover silence ip daddr %1 udp dport 51820 drop")
                             .arg(m_serverA)}));
        QTRY_COMPARE_WITH_TIMEOUT(shownNote(), QStringLiteral("Connection lost: trying server #2#51820#2…"), 5000);
        // Within the goal of 5 s, with room for a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(shownNote(), QStringLiteral("Switched to server #2#51820#2"),
                                  8000 - silent.elapsed());
        qInfo() << "switched" << silent.elapsed() << "ms after the server went silent";
        QTRY_COMPARE_WITH_TIMEOUT(m_driver.textOf(QStringLiteral("statusText")), QStringLiteral("VPN is connected"),
                                  10000);
        QVERIFY(m_driver.snapshot(QStringLiteral("vpn-switched-server")));
        const QString chosen = serverB + QStringLiteral(":51820#2");
        QCOMPARE(home()->currentNode(), chosen);
        QCOMPARE(PreferenceStore::instance()->readText(PrefKey::currentNode), chosen);
        QVERIFY(PreferenceStore::instance()
                    ->readText(PrefKey::configKey)
                    .endsWith(QStringLiteral("Endpoint = ") + serverB + QStringLiteral(":51820")));
        // Through the tunnel again, on B.
        QVERIFY(pingThroughTunnel(*m_rig));
        ping.kill();
        ping.waitForFinished();

        QTRY_VERIFY(m_desktop.callLog().contains("VPN switched to server #2#51820#2"));
        QVERIFY(m_desktop.callLog().contains("Connection lost: trying server #2#51820#2…"));
        QCOMPARE(clearPackets(), 0);

        // The user disconnects before quitting: no question to the service is left waiting.
        // The service reports the stage before it answers the stop, so both are waited for.
        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_COMPARE_WITH_TIMEOUT(home()->stage(), TunnelStage::disconnected, 15000);
        const auto *client = qobject_cast<TunnelClient *>(home()->tunnel());
        QVERIFY(client);
        QTRY_VERIFY_WITH_TIMEOUT(!client->awaitingReplies(), 15000);
    }
};

QTEST_MAIN(TestConnectionFailover)
#include "tst_connection_failover.moc"
