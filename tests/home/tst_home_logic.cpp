/*
 * Each test runs a new HomeLogic against its own FakeTunnelService, connected through the socket
 * path in AppSettings. Tests put a server and configuration into the PreferenceStore, press
 * toggle() or call a coroutine, then read the requests the service recorded and the stage, failure
 * key, notice or log that resulted. The service is scripted: stages, errors and refusals come from
 * the test. Store, settings, notice queue and debug log are shared by the whole run, so init()
 * clears the two preferences used here and log checks that count lines compare with a count taken
 * beforehand.
 */
#include <QtTest>

#include "app_locale.h"
#include "base/app_settings.h"
#include "debug_log_reader.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "stored_choice_setup.h"

// The VPN session against a scripted tunnel service.
class TestHomeLogic : public QObject
{
    Q_OBJECT

    FakeTunnelService *m_service = nullptr;
    // Both objects live for one test, from init() to cleanup(). A test may delete the controller
    // itself if it sets this pointer to null, since deleting null does nothing.
    HomeLogic *m_home = nullptr;
    PreferenceStore *store() { return PreferenceStore::instance(); }

    // Sends a stage and waits until the controller shows it, so the next step acts on the new
    // stage. It fits codes that read back unchanged; "denied" is shown as "disconnected" and would
    // wait in vain. A failed wait returns from this helper, not from the calling test.
    void setStage(const QString &code)
    {
        m_service->sendStage(code);
        QTRY_COMPARE(tunnelStageCode(m_home->stage()), code);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("velmora-vpn-test"));
        NoticeQueue::instance()->setDurations(1, 1);
        // The locale is set before it is installed, because notice texts are compared in English.
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppLocale::instance()->install();
    }

    void init()
    {
        // The service must exist first: its socket path goes into the settings before the
        // controller is created and initConfig() runs.
        m_service = new FakeTunnelService;
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_service->socketPath());
        m_home = new HomeLogic(nullptr);
        QCoro::waitFor(m_home->initConfig());
        // Waiting for the single initialize request keeps it from arriving later and upsetting the
        // counts a test takes.
        QTRY_COMPARE(m_service->requestsFor("initialize").size(), 1);
        // The store outlives a test, so without this a server chosen by one test would let the
        // next one start a tunnel.
        store()->remove(PrefKey::currentNode);
        store()->remove(PrefKey::configKey);
    }

    void cleanup()
    {
        // The controller goes before the service, so it does not see its service vanish and report
        // a loss.
        delete m_home;
        delete m_service;
    }

    void startUpInitialisesTheServiceAndFollowsItsStages()
    {
        const auto initialize = m_service->requestsFor("initialize").first().arguments;
        QCOMPARE(initialize.value("localizedDescription").toString(), QStringLiteral("velmora_vpn"));
        QCOMPARE(initialize.value("win32ServiceName").toString(), QStringLiteral("velmora_vpn"));
        QVERIFY(debugLogText().contains("initialize success"));

        // Pairs of the code sent and the code shown: "denied" reads as "disconnected", and an
        // unknown code falls back to "no_connection". Each shown code differs from the one before
        // it, so a wait cannot pass on the previous stage.
        for (const auto &[code, shown] : {std::pair{"connecting", "connecting"},
                                          {"connected", "connected"},
                                          {"denied", "disconnected"},
                                          {"prepare", "prepare"},
                                          {"no-such-stage", "no_connection"}}) {
            m_service->sendStage(QString::fromLatin1(code));
            QTRY_COMPARE(tunnelStageCode(m_home->stage()), QString::fromLatin1(shown));
        }
    }

    // The rewrite itself is tested as a function of its own; here: the stored text changes
    // and, while disconnected, nothing goes to the service.
    void remakeConfigRewritesTheStoredConfiguration()
    {
        store()->writeText(PrefKey::configKey, QStringLiteral("A\nB\nEndpoint = 198.51.100.1:51820"));
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        QCoro::waitFor(m_home->remakeConfig());
        QCOMPARE(store()->readText(PrefKey::configKey), QStringLiteral("A\nB\nEndpoint = 192.0.2.7:443"));
        // That nothing is sent cannot be waited for, so an unwanted request gets 100 ms to arrive
        // before the lists are checked.
        QTest::qWait(100);
        QVERIFY(m_service->requestsFor("stop").isEmpty());  // disconnected: nothing is sent
        QVERIFY(m_service->requestsFor("start").isEmpty());
    }

    void remakeConfigWithoutAChosenServerChangesNothing()
    {
        store()->writeText(PrefKey::configKey, QStringLiteral("A\nB"));
        // init() removed the chosen server, so there is no address to write and the text must come
        // back unchanged.
        QCoro::waitFor(m_home->remakeConfig());
        QCOMPARE(store()->readText(PrefKey::configKey), QStringLiteral("A\nB"));
    }

    void remakeConfigWhileConnectedStopsNowAndStartsASecondLater()
    {
        store()->writeText(PrefKey::configKey, QStringLiteral("A\nEndpoint = old:1"));
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        // Gives the controller its choice as well; the start request takes its serverAddress from
        // there, not from the stored preference.
        setStoredChoice(m_home->vpn(), QStringLiteral("192.0.2.7:443#3"));
        setStage(QStringLiteral("connected"));

        QCoro::waitFor(m_home->remakeConfig());
        QTRY_COMPARE(m_service->requestsFor("stop").size(), 1);
        // The stop has arrived and the start has not, which shows that the two are apart; the 3 s
        // limit below leaves room for the one-second pause.
        QVERIFY(m_service->requestsFor("start").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_service->requestsFor("start").size(), 1, 3000);
        const auto start = m_service->requestsFor("start").first().arguments;
        QCOMPARE(start.value("wgQuickConfig").toString(), QStringLiteral("A\nEndpoint = 192.0.2.7:443"));
        // The address keeps its "#3" suffix, while the configuration above carries the endpoint
        // without it.
        QCOMPARE(start.value("serverAddress").toString(), QStringLiteral("192.0.2.7:443#3"));
        QCOMPARE(start.value("providerBundleIdentifier").toString(),
                 QStringLiteral("com.ostrand.wireguardvpn.WGExtension"));
    }

    // At start-up the chosen entry is known to the controller only once the remote
    // configuration has been applied; a connect before that still goes out, with no
    // server address and the configuration as stored.
    void aConnectBeforeTheConfigurationIsAppliedSendsTheStoredConfiguration()
    {
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        store()->writeText(PrefKey::configKey, QStringLiteral("A\nEndpoint = 192.0.2.7:443"));
        // The preference is stored but the controller has no choice yet, which is why
        // serverAddress is empty below.
        QCOMPARE(m_home->currentNode(), QString());
        m_home->toggle();
        QTRY_COMPARE(m_service->requestsFor("start").size(), 1);
        const auto start = m_service->requestsFor("start").first().arguments;
        QCOMPARE(start.value("serverAddress").toString(), QString());
        QCOMPARE(start.value("wgQuickConfig").toString(), QStringLiteral("A\nEndpoint = 192.0.2.7:443"));
        // No "Select a server first" notice: the stored preference decides whether a start may go
        // out, not the controller's own currentNode().
        QVERIFY(NoticeQueue::instance()->text().isEmpty());
    }

    void toggleFollowsTheStage_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("expectedMethod");
        QTest::newRow("connected stops") << "connected"
                                         << "stop";
        // Of these three stages, only "connected" makes the button stop the tunnel; a press while
        // connecting sends another start.
        QTest::newRow("connecting starts again") << "connecting"
                                                 << "start";
        QTest::newRow("disconnected starts") << "disconnected"
                                             << "start";
    }

    void toggleFollowsTheStage()
    {
        QFETCH(QString, stage);
        QFETCH(QString, expectedMethod);
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        setStage(stage);
        // Counted after the stage is set, so what follows comes from toggle(). With n requests
        // before, a stop ends at n + 1; a start ends at n + 2, with splitTunnel at index n and
        // start last.
        const qsizetype before = m_service->requests.size();
        m_home->toggle();
        // A start tells the service the split tunnel first, so a reinstalled one has it.
        const bool starts = expectedMethod == u"start";
        QTRY_COMPARE(m_service->requests.size(), before + (starts ? 2 : 1));
        if (starts)
            QCOMPARE(m_service->requests.at(before).method, QStringLiteral("splitTunnel"));
        QCOMPARE(m_service->requests.last().method, expectedMethod);
    }

    void aFailedStartIsTriedOnceMore()
    {
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        store()->writeText(PrefKey::configKey, QStringLiteral("[Interface]\nPrivateKey = do-not-log-me"));
        m_service->failMethod(QStringLiteral("start"));
        // The log may already hold such lines from other tests, so the check is for two more, one
        // for each try.
        const qsizetype logLines = debugLogText().count(QStringLiteral("failed to start "));
        m_home->toggle();
        QTRY_COMPARE(m_service->requestsFor("start").size(), 2);
        QTRY_COMPARE(debugLogText().count(QStringLiteral("failed to start ")), logLines + 2);
        // Time for a third try to show itself, if there were one.
        QTest::qWait(200);
        QCOMPARE(m_service->requestsFor("start").size(), 2);  // no third try
        // The configuration holds a private key, and a failed start must not carry it into the
        // log.
        QVERIFY(!debugLogText().contains("do-not-log-me"));
        QVERIFY(!NoticeQueue::instance()->isOnScreen());
    }

    // The controller goes (the program ends) while the service has not answered a start yet:
    // the call fails as its client closes, and that failure must not reach the deleted
    // controller (the sanitizer build sees any touch).
    void aStartPendingWhenTheControllerIsDeletedEndsInTheLogOnly()
    {
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        const qsizetype closedLines = debugLogText().count(QStringLiteral("the tunnel client was closed"));
        m_home->toggle();  // the request is sent; its answer cannot be read before the delete
        delete m_home;
        // cleanup() deletes this pointer too, so it must be null by then.
        m_home = nullptr;
        QTRY_COMPARE(debugLogText().count(QStringLiteral("the tunnel client was closed")), closedLines + 1);
        QVERIFY(!NoticeQueue::instance()->isOnScreen());
    }

    void startingWithoutAChosenServerShowsANoticeAndSendsNothing()
    {
        // With no server stored, startVpn() ends with 0 before anything is sent, and the notice is
        // the one visible result.
        QCOMPARE(QCoro::waitFor(m_home->startVpn()), 0);
        QVERIFY(m_service->requestsFor("start").isEmpty());
        QCOMPARE(NoticeQueue::instance()->text(), QStringLiteral("Select a server first"));
    }

    void aProblemTheServiceReportsLaterReachesTheLog()
    {
        // Sent as an event of its own, not as the answer to a request; the log line is the
        // service's text behind "tunnel service: ".
        m_service->sendError(QStringLiteral("cannot resolve endpoint host vpn.example"));
        QTRY_VERIFY(
            debugLogText().contains(QStringLiteral("tunnel service: cannot resolve endpoint host vpn.example")));
    }

    void aFailedStopOnlyReachesTheLog()
    {
        m_service->failMethod(QStringLiteral("stop"), QStringLiteral("busy"));
        // The wait returns normally although the service refuses: stopVPN() handles the failure
        // itself and logs the service's text, here "busy".
        QCoro::waitFor(m_home->stopVPN());
        QVERIFY(debugLogText().contains(QStringLiteral("Failed to disconnect stop: busy\n")));
    }

    // Why a connect failed, as the page is to tell it.
    void aFailedStartNamesItsReason_data()
    {
        QTest::addColumn<bool>("denied");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("detail");
        QTest::newRow("configuration refused")
            << false << QStringLiteral("invalid WireGuard configuration: line 2: no key")
            << QStringLiteral("tunnel_config_refused")
            << QStringLiteral("invalid WireGuard configuration: line 2: no key");
        QTest::newRow("user not allowed")
            << true << QStringLiteral("permission denied: uid 7 may not control the tunnel")
            << QStringLiteral("tunnel_not_allowed")
            << QStringLiteral("permission denied: uid 7 may not control the tunnel");
    }
    void aFailedStartNamesItsReason()
    {
        QFETCH(bool, denied);
        QFETCH(QString, error);
        QFETCH(QString, key);
        QFETCH(QString, detail);
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        // Sent directly, because setStage() would wait for "denied" to be shown.
        if (denied)
            m_service->sendStage(QStringLiteral("denied"));  // shown as disconnected
        // Both rows fail with the same error code. They differ in the denied stage sent beforehand
        // and in the text, and still have to give different keys.
        m_service->failMethod(QStringLiteral("start"), error, TunnelProtocol::ErrorCode::invalidConfiguration);
        m_home->toggle();
        QTRY_COMPARE(m_home->failureKey(), key);
        QCOMPARE(m_home->failureDetail(), detail);
        QTRY_COMPARE(m_service->requestsFor("start").size(), 2);  // the one more try
        // The next press starts afresh: nothing old stays on the page meanwhile.
        m_home->toggle();
        // Checked without returning to the event loop, so toggle() itself must clear the old
        // reason before any answer arrives.
        QCOMPARE(m_home->failureKey(), QString());
        // Two presses with two tries each make four starts, and the reason is then set again.
        QTRY_COMPARE(m_service->requestsFor("start").size(), 4);
        QTRY_COMPARE(m_home->failureKey(), key);
    }

    void aServiceThatIsNotThereIsNamed()
    {
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        m_service->goAway();
        QTRY_COMPARE(m_home->stage(), TunnelStage::noConnection);
        // Losing the service sets no reason by itself while no tunnel is wanted; the press below
        // is what brings it up.
        QCOMPARE(m_home->failureKey(), QString());  // nobody asked for a tunnel yet
        m_home->toggle();
        QTRY_COMPARE(m_home->failureKey(), QStringLiteral("tunnel_service_missing"));
    }

    void noHandshakeIsTheServersSilenceOnlyWhileTheServiceIsThere()
    {
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        m_home->toggle();
        QTRY_COMPARE(m_service->requestsFor("start").size(), 1);
        // The start has reached the service, so this stage means the server is silent. The same
        // stage with the service gone gives "tunnel_service_missing" instead.
        setStage(QStringLiteral("no_connection"));
        QCOMPARE(m_home->failureKey(), QStringLiteral("tunnel_no_answer"));
        setStage(QStringLiteral("connected"));
        // A connection clears the reason without another press.
        QCOMPARE(m_home->failureKey(), QString());
    }

    void aServiceErrorEventIsShownWithItsReason()
    {
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        m_home->toggle();
        m_service->sendError(QStringLiteral("cannot start wireguard-go: not found"),
                             TunnelProtocol::ErrorCode::wireguardMissing);
        // The key follows from the error code, while the detail is the service's text unchanged.
        QTRY_COMPARE(m_home->failureKey(), QStringLiteral("tunnel_wireguard_missing"));
        QCOMPARE(m_home->failureDetail(), QStringLiteral("cannot start wireguard-go: not found"));
    }

    // A service that goes away and comes back: the page tells it meanwhile, and a tunnel the
    // user wanted is started again by itself; one the user had ended is not.
    void theTunnelComesBackWithTheService_data()
    {
        QTest::addColumn<bool>("userDisconnected");
        QTest::newRow("tunnel wanted") << false;
        QTest::newRow("user had disconnected") << true;
    }
    void theTunnelComesBackWithTheService()
    {
        QFETCH(bool, userDisconnected);
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        store()->writeText(PrefKey::configKey, QStringLiteral("[Interface]\n"));
        setStoredChoice(m_home->vpn(), QStringLiteral("192.0.2.7:443#3"));
        // No press came before this, yet a tunnel found up counts as wanted: losing the service
        // now sets a reason, and its return starts the tunnel again.
        setStage(QStringLiteral("connected"));  // e.g. found up by this run of the program
        if (userDisconnected) {
            m_home->toggle();
            QTRY_COMPARE(m_service->requestsFor("stop").size(), 1);
            // The scripted service does not change its stage on a stop, so the test reports the
            // end of the tunnel itself.
            setStage(QStringLiteral("disconnected"));
        }
        m_service->goAway();
        QTRY_COMPARE(m_home->stage(), TunnelStage::noConnection);
        QCOMPARE(m_home->failureKey(), userDisconnected ? QString() : QStringLiteral("tunnel_service_missing"));

        m_service->comeBack();
        // Twice the usual 5 s of QTRY_COMPARE, as the controller has to find the returned service
        // by itself.
        QTRY_COMPARE_WITH_TIMEOUT(m_home->stage(), TunnelStage::disconnected, 10000);
        QCOMPARE(m_home->failureKey(), QString());
        if (userDisconnected) {
            // A restart would come unasked, so it gets 200 ms to appear before its absence counts.
            QTest::qWait(200);
            QVERIFY(m_service->requestsFor("start").isEmpty());
        } else {
            // Nobody pressed the button here: this start is the controller's own, for the server
            // chosen before the loss.
            QTRY_COMPARE(m_service->requestsFor("start").size(), 1);
            QCOMPARE(m_service->requestsFor("start").first().arguments.value("serverAddress").toString(),
                     QStringLiteral("192.0.2.7:443#3"));
        }
    }
};

QTEST_MAIN(TestHomeLogic)
#include "tst_home_logic.moc"
