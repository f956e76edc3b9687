// The VPN connection against a backend that answers as the test says, with no tunnel
// service: what a start comes to and why a wanted tunnel is not up, a new configuration
// following the chosen server, and the figures asked only while connected and in sight.
#include <QtTest>

#include "app_locale.h"
#include "base/app_settings.h"
#include "connection_settings.h"
#include "fake_tunnel_backend.h"
#include "own_servers.h"
#include "server_entries.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "stored_choice_setup.h"
#include "ticker.h"
#include "vpn_connection.h"

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(VpnConnection::StartResult)
Q_DECLARE_METATYPE(TunnelProtocol::ErrorCode)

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
        store()->remove(PrefKey::serverList);
    }

    void aStartComesToOneResultAndNamesWhyItFailed_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("reason");                      // the backend's failure; -1 for none
        QTest::addColumn<TunnelProtocol::ErrorCode>("code");  // the kind of refusal the service named
        QTest::addColumn<VpnConnection::StartResult>("result");
        QTest::addColumn<QString>("failureKey");
        using Reason = TunnelError::Reason;
        using Result = VpnConnection::StartResult;
        using Code = TunnelProtocol::ErrorCode;
        const QString server = QStringLiteral("192.0.2.7:443#3");
        QTest::newRow("no server chosen") << QString() << -1 << Code::failed << Result::noServerChosen << QString();
        QTest::newRow("taken") << server << -1 << Code::failed << Result::taken << QString();
        QTest::newRow("no service") << server << int(Reason::serviceMissing) << Code::failed << Result::failed
                                    << QStringLiteral("tunnel_service_missing");
        QTest::newRow("connection lost") << server << int(Reason::connectionLost) << Code::failed << Result::failed
                                         << QStringLiteral("tunnel_service_missing");
        QTest::newRow("not allowed") << server << int(Reason::notAllowed) << Code::notAllowed << Result::failed
                                     << QStringLiteral("tunnel_not_allowed");
        QTest::newRow("another version") << server << int(Reason::otherVersion) << Code::failed << Result::failed
                                         << QStringLiteral("tunnel_service_other_version");
        QTest::newRow("invalid configuration") << server << int(Reason::refused) << Code::invalidConfiguration
                                               << Result::failed << QStringLiteral("tunnel_config_refused");
        QTest::newRow("firewall failed") << server << int(Reason::refused) << Code::firewallFailed << Result::failed
                                         << QStringLiteral("tunnel_firewall_failed");
        QTest::newRow("refused for no named reason")
            << server << int(Reason::refused) << Code::failed << Result::failed << QStringLiteral("tunnel_failed");
    }

    void aStartComesToOneResultAndNamesWhyItFailed()
    {
        QFETCH(QString, server);
        QFETCH(int, reason);
        QFETCH(TunnelProtocol::ErrorCode, code);
        QFETCH(VpnConnection::StartResult, result);
        QFETCH(QString, failureKey);
        setStoredChoice(m_vpn, server);
        if (reason >= 0)
            m_backend->failure = TunnelError(TunnelError::Reason(reason), QStringLiteral("start"),
                                             QStringLiteral("the service's own words"), code);

        QSignalSpy notices(m_vpn, &VpnConnection::notice);
        QCOMPARE(QCoro::waitFor(m_vpn->start()), result);
        QCOMPARE(m_vpn->failureKey(), failureKey);
        QCOMPARE(m_vpn->failureDetail(), failureKey.isEmpty() ? QString() : QStringLiteral("the service's own words"));
        QCOMPARE(m_backend->calls.contains(QStringLiteral("start")), !server.isEmpty());
        const bool told = result == VpnConnection::StartResult::noServerChosen;
        QCOMPARE(notices.size(), told ? 1 : 0);
        if (told)
            QCOMPARE(notices.first().first().toString(), QStringLiteral("Select a server first"));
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

    // The service lost the tunnel the user wants (it asked the server once more before it said
    // so): if allowed, the next server of the list is tried at once, then the ones after it
    // every 15 s, round and round, until one connects, and a server that connects after a
    // switch becomes the chosen one; if not, the same server is tried again after 2 and 8 s.
    void aLostTunnelIsBroughtBack_data()
    {
        QTest::addColumn<bool>("maySwitch");
        QTest::addColumn<int>("connectsAfterSec");  // -1: nothing connects for 200 s
        QTest::addColumn<QString>("started");       // the entries' numbers, in order
        QTest::addColumn<QString>("chosenAfter");   // the chosen entry's number afterwards
        // l lost, r reconnected, s switched, b blocked, t trying the next server
        QTest::addColumn<QString>("events");
        QTest::newRow("the next server at once")
            << true << 1 << QStringLiteral("3") << QStringLiteral("3") << QStringLiteral("ts");
        QTest::newRow("the one after it when the next does not answer")
            << true << 16 << QStringLiteral("3 4") << QStringLiteral("4") << QStringLiteral("ts");
        QTest::newRow("round the list, skipping the lost one")
            << true << -1 << QStringLiteral("3 4 5 6 7 8 9 10 1 3") << QStringLiteral("2") << QStringLiteral("tb");
        QTest::newRow("switching turned off: back on the same server")
            << false << 3 << QStringLiteral("2") << QStringLiteral("2") << QStringLiteral("lr");
        QTest::newRow("switching turned off: never left")
            << false << -1 << QStringLiteral("2 2") << QStringLiteral("2") << QStringLiteral("lb");
    }
    void aLostTunnelIsBroughtBack()
    {
        QFETCH(bool, maySwitch);
        QFETCH(int, connectsAfterSec);
        QFETCH(QString, started);
        QFETCH(QString, chosenAfter);
        QFETCH(QString, events);
        QStringList lines;
        for (int i = 1; i <= 10; ++i)
            lines << QStringLiteral("192.0.2.%1:51820").arg(i);
        store()->writeList(PrefKey::serverList, lines);
        store()->writeText(PrefKey::configKey, QStringLiteral("[Peer]\nEndpoint = 192.0.2.2:51820"));
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.2:51820#2"));
        setStoredChoice(m_vpn, QStringLiteral("192.0.2.2:51820#2"));
        m_vpn->settings()->setSwitchServersWhenLost(maySwitch);
        QSignalSpy happened(m_vpn, &VpnConnection::connectionEvent);
        m_vpn->toggle();
        m_backend->report(TunnelStage::connected);
        QVERIFY(happened.isEmpty());  // what the user asked for is no news
        m_backend->startedServers.clear();

        m_backend->report(TunnelStage::reconnect);
        QCOMPARE(m_vpn->noteKey(),
                 maySwitch ? QStringLiteral("tunnel_trying_server") : QStringLiteral("tunnel_lost_reconnecting"));
        if (maySwitch)
            QCOMPARE(m_vpn->noteServer(), QStringLiteral("#3#51820#3"));
        for (int second = 1; second <= 200; ++second) {
            Ticker::advance(1s);
            if (second == connectsAfterSec)
                m_backend->report(TunnelStage::connected);
        }
        QStringList numbers;
        for (const QString &server : std::as_const(m_backend->startedServers))
            numbers << server.section(u'#', -1);
        if (connectsAfterSec < 0)
            numbers = numbers.mid(0, started.count(u' ') + 1);  // the round goes on
        QCOMPARE(numbers.join(u' '), started);
        QCOMPARE(m_vpn->currentNode().section(u'#', -1), chosenAfter);
        QCOMPARE(store()->readText(PrefKey::currentNode).section(u'#', -1), chosenAfter);
        QCOMPARE(store()->readText(PrefKey::configKey).section(u'.', -1), QStringLiteral("%1:51820").arg(chosenAfter));
        QString seen;
        for (const QVariantList &event : std::as_const(happened))
            seen += "lrsbt"[int(event.first().value<VpnConnection::Event>())];
        QCOMPARE(seen, events);
        if (events.endsWith(u's'))
            QCOMPARE(m_vpn->noteKey(), QStringLiteral("tunnel_switched_server"));
        else if (connectsAfterSec > 0)
            QCOMPARE(m_vpn->noteKey(), QString());
    }

    // The user's own server is tried again with its own configuration, and never left for
    // one of the provider's, whatever the switch says; the provider's configuration stays.
    void anOwnServerIsTriedAgainButNeverLeft()
    {
        QStringList lines;
        for (int i = 1; i <= 10; ++i)
            lines << QStringLiteral("192.0.2.%1:51820").arg(i);
        store()->writeList(PrefKey::serverList, lines);
        const QString providerConfig = QStringLiteral("[Peer]\nEndpoint = 192.0.2.2:51820");
        store()->writeText(PrefKey::configKey, providerConfig);
        const QByteArray own = "[Interface]\nPrivateKey = " + QByteArray(32, '\x11').toBase64()
            + "\n[Peer]\nPublicKey = " + QByteArray(32, '\x22').toBase64()
            + "\nAllowedIPs = 0.0.0.0/0\nEndpoint = 198.51.100.9:51820\n";
        const auto imported = m_vpn->ownServers()->importConfiguration(own, QStringLiteral("home.conf"));
        QVERIFY(imported.server);
        const QString entry = ServerEntry::own(imported.server->id).text();
        store()->writeText(PrefKey::currentNode, entry);
        setStoredChoice(m_vpn, entry);
        m_vpn->settings()->setSwitchServersWhenLost(true);
        QCOMPARE(m_vpn->labelFor(entry), QStringLiteral("home"));

        m_vpn->toggle();
        QTRY_COMPARE(m_backend->startedServer, entry);
        QCOMPARE(m_backend->startedConfiguration.toUtf8(), own);
        m_backend->report(TunnelStage::connected);
        m_backend->startedServers.clear();
        m_backend->report(TunnelStage::reconnect);
        for (int second = 1; second <= 60; ++second)
            Ticker::advance(1s);
        QVERIFY(m_backend->startedServers.size() >= 2);
        QCOMPARE(m_backend->startedServers, QStringList(m_backend->startedServers.size(), entry));
        QCOMPARE(m_backend->startedConfiguration.toUtf8(), own);
        QCOMPARE(store()->readText(PrefKey::configKey), providerConfig);
        m_backend->report(TunnelStage::connected);
        QCOMPARE(m_vpn->currentNode(), entry);
        QVERIFY(m_vpn->ownServers()->remove(imported.server->id));
    }

    // A disconnect while a lost tunnel is being brought back ends the attempts.
    void aDisconnectEndsTheAttempts()
    {
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.2:51820#2"));
        setStoredChoice(m_vpn, QStringLiteral("192.0.2.2:51820#2"));
        m_vpn->toggle();
        m_backend->report(TunnelStage::connected);
        m_backend->report(TunnelStage::reconnect);
        Ticker::advance(3s);
        QCOMPARE(m_backend->startedServers.size(), 2);  // the user's start and one retry
        m_vpn->toggle();                                // not connected: this is a start, and the user's own
        QCOMPARE(m_vpn->noteKey(), QString());
        Ticker::advance(60s);
        QCOMPARE(m_backend->startedServers.size(), 3);
    }

    // The user chose another server while the next one was being tried: the attempts go on
    // with the chosen server at once, and when one connects the choice is still the user's,
    // in memory, in the store and in the configuration.
    void aChoiceWhileALostTunnelIsBroughtBackIsKept()
    {
        QStringList lines;
        for (int i = 1; i <= 10; ++i)
            lines << QStringLiteral("192.0.2.%1:51820").arg(i);
        store()->writeList(PrefKey::serverList, lines);
        store()->writeText(PrefKey::configKey, QStringLiteral("[Peer]\nEndpoint = 192.0.2.2:51820"));
        setStoredChoice(m_vpn, QStringLiteral("192.0.2.2:51820#2"));
        m_vpn->settings()->setSwitchServersWhenLost(true);
        m_vpn->toggle();
        m_backend->report(TunnelStage::connected);
        m_backend->report(TunnelStage::reconnect);
        Ticker::advance(3s);
        QCOMPARE(m_backend->startedServers.last(), QStringLiteral("192.0.2.3:51820#3"));  // the next one

        const QString chosen = QStringLiteral("192.0.2.5:51820#5");
        QVERIFY(QCoro::waitFor(m_vpn->choose(chosen)));
        QCOMPARE(m_backend->startedServers.last(), chosen);
        QCOMPARE(m_backend->startedConfiguration, QStringLiteral("[Peer]\nEndpoint = 192.0.2.5:51820"));
        m_backend->report(TunnelStage::connected);  // as if the attempt on the old one answered late
        QCOMPARE(m_vpn->currentNode(), chosen);
        QTRY_COMPARE(store()->readText(PrefKey::currentNode), chosen);
        QCOMPARE(store()->readText(PrefKey::configKey), QStringLiteral("[Peer]\nEndpoint = 192.0.2.5:51820"));
        QCOMPARE(m_vpn->noteKey(), QString());
        QVERIFY(!m_vpn->isRescuing());
    }

    // A connected tunnel moves to a newly chosen server (stop now, start a second later)
    // also when an earlier start failed or the service reported an error meanwhile.
    void aConnectedTunnelMovesToTheChosenServerAfterAnError_data()
    {
        QTest::addColumn<bool>("serviceError");
        QTest::newRow("a failed start") << false;
        QTest::newRow("an error the service reported") << true;
    }
    void aConnectedTunnelMovesToTheChosenServerAfterAnError()
    {
        QFETCH(bool, serviceError);
        store()->writeText(PrefKey::configKey, QStringLiteral("[Peer]\nEndpoint = 192.0.2.2:51820"));
        setStoredChoice(m_vpn, QStringLiteral("192.0.2.2:51820#2"));
        m_backend->report(TunnelStage::connected);
        if (serviceError) {
            emit m_backend->serviceError(QStringLiteral("something went wrong"));
        } else {
            m_backend->failure = TunnelError(TunnelError::Reason::refused, QStringLiteral("start"),
                                             QStringLiteral("no"));
            QCOMPARE(QCoro::waitFor(m_vpn->start()), VpnConnection::StartResult::failed);
            m_backend->failure.reset();
        }
        QVERIFY(!m_vpn->failureKey().isEmpty());
        m_backend->calls.clear();

        QVERIFY(QCoro::waitFor(m_vpn->choose(QStringLiteral("192.0.2.3:51820#3"))));
        QCOMPARE(m_backend->calls, QStringList{QStringLiteral("stop")});
        m_backend->report(TunnelStage::disconnected);
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->calls.count(QStringLiteral("start")), 1, 5000);
        QCOMPARE(m_backend->startedServer, QStringLiteral("192.0.2.3:51820#3"));
        QVERIFY(m_vpn->intent().up);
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
