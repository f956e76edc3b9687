// The VPN connection against a backend that answers as the test says, with no tunnel
// service: what a start comes to and why a wanted tunnel is not up, a new configuration
// following the chosen server, and the figures asked only while connected and in sight.
#include <QtTest>

#include "app_locale.h"
#include "base/app_settings.h"
#include "fake_tunnel_backend.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "ticker.h"
#include "vpn_connection.h"

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(VpnConnection::StartResult)

class TestVpnConnection : public QObject
{
    Q_OBJECT

    FakeTunnelBackend *m_backend = nullptr;
    VpnConnection *m_vpn = nullptr;
    PreferenceStore *store() { return PreferenceStore::instance(); }

private slots:
    void initTestCase()
    {
        NoticeQueue::instance()->setDurations(1, 1);
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppLocale::instance()->install();
        Ticker::useManualClock(true);
        QCoro::waitFor(store()->open());
    }

    void init()
    {
        m_backend = new FakeTunnelBackend;
        m_vpn = new VpnConnection(m_backend, nullptr);
        m_vpn->follow();
    }

    void cleanup()
    {
        delete m_vpn;  // before its backend, as the program's services go
        delete m_backend;
        store()->remove(PrefKey::currentNode);
        store()->remove(PrefKey::configKey);
    }

    void aStartComesToOneResultAndNamesWhyItFailed_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("reason");  // the backend's failure; -1 for none
        QTest::addColumn<VpnConnection::StartResult>("result");
        QTest::addColumn<QString>("failureKey");
        using Reason = TunnelError::Reason;
        using Result = VpnConnection::StartResult;
        const QString server = QStringLiteral("192.0.2.7:443#3");
        QTest::newRow("no server chosen") << QString() << -1 << Result::noServerChosen << QString();
        QTest::newRow("taken") << server << -1 << Result::taken << QString();
        QTest::newRow("no service") << server << int(Reason::serviceMissing) << Result::failed
                                    << QStringLiteral("tunnel_service_missing");
        QTest::newRow("connection lost") << server << int(Reason::connectionLost) << Result::failed
                                         << QStringLiteral("tunnel_service_missing");
        QTest::newRow("not allowed") << server << int(Reason::notAllowed) << Result::failed
                                     << QStringLiteral("tunnel_not_allowed");
        QTest::newRow("refused") << server << int(Reason::refused) << Result::failed
                                 << QStringLiteral("tunnel_config_refused");
    }

    void aStartComesToOneResultAndNamesWhyItFailed()
    {
        QFETCH(QString, server);
        QFETCH(int, reason);
        QFETCH(VpnConnection::StartResult, result);
        QFETCH(QString, failureKey);
        if (!server.isEmpty())
            store()->writeText(PrefKey::currentNode, server);
        m_vpn->setCurrentNode(server);
        if (reason >= 0)
            m_backend->failure = TunnelError(TunnelError::Reason(reason), QStringLiteral("start"),
                                             QStringLiteral("the service's own words"));

        QCOMPARE(QCoro::waitFor(m_vpn->start()), result);
        QCOMPARE(m_vpn->failureKey(), failureKey);
        QCOMPARE(m_vpn->failureDetail(), failureKey.isEmpty() ? QString() : QStringLiteral("the service's own words"));
        QCOMPARE(m_backend->calls.contains(QStringLiteral("start")), !server.isEmpty());
        if (result == VpnConnection::StartResult::noServerChosen)
            QCOMPARE(NoticeQueue::instance()->text(), QStringLiteral("Select a server first"));
    }

    // A configuration that arrives later may come with a chosen server stored by an earlier
    // run: the connection takes that server and points the endpoint line at it.
    void aNewConfigurationFollowsTheChosenServer()
    {
        store()->writeText(PrefKey::configKey, QStringLiteral("[Peer]\nEndpoint = 198.51.100.1:51820"));
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        m_vpn->takeNewConfiguration();
        QCOMPARE(m_vpn->currentNode(), QStringLiteral("192.0.2.7:443#3"));
        QTRY_COMPARE(store()->readText(PrefKey::configKey), QStringLiteral("[Peer]\nEndpoint = 192.0.2.7:443"));
        QVERIFY(!m_backend->calls.contains(QStringLiteral("stop")));  // disconnected: nothing to restart
    }

    // A tunnel an earlier run left up is one the user wants: a configuration arriving then
    // takes it down and brings it back on the new endpoint.
    void aTunnelFoundUpComesBackAfterANewConfiguration()
    {
        FakeTunnelBackend backend;
        backend.report(TunnelStage::connected);  // before the connection follows it
        VpnConnection vpn(&backend, nullptr);
        vpn.follow();
        store()->writeText(PrefKey::configKey, QStringLiteral("[Peer]\nEndpoint = 198.51.100.1:51820"));
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        vpn.takeNewConfiguration();
        QTRY_VERIFY(backend.calls.contains(QStringLiteral("stop")));
        backend.report(TunnelStage::disconnected);
        QTRY_COMPARE_WITH_TIMEOUT(backend.calls.count(QStringLiteral("start")), 1, 5000);
    }

    void theFiguresAreAskedOnlyWhileConnectedAndInSight_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("inSight");
        QTest::addColumn<int>("asked");  // once at once, then once a second for three seconds
        QTest::newRow("connected, in sight") << true << true << 4;
        QTest::newRow("connected, out of sight") << true << false << 0;
        QTest::newRow("disconnected, in sight") << false << true << 0;
    }

    void theFiguresAreAskedOnlyWhileConnectedAndInSight()
    {
        QFETCH(bool, connected);
        QFETCH(bool, inSight);
        QFETCH(int, asked);
        m_backend->report(connected ? TunnelStage::connected : TunnelStage::disconnected);
        m_vpn->setFiguresInSight(inSight);
        for (int second = 0; second < 3; ++second)
            Ticker::advance(1s);
        QCOMPARE(m_backend->calls.count(QStringLiteral("status")), asked);
    }
};

QTEST_MAIN(TestVpnConnection)
#include "tst_vpn_connection.moc"
