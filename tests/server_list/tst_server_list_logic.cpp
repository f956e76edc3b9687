/*
 * Runs one ServerListLogic per test through showing, probing, choosing, refreshing and deleting,
 * then checks what is shown, what the store holds, which notices appeared and which requests
 * reached the service. The home controller and the service are made once and shared, so init()
 * puts the stage, store, choice and request log back to a known state before each test. A stage
 * travels from the service to the home controller and is waited for there. Requests travel the
 * other way and are counted by name, which is how the tests tell a stop from a restart.
 */
#include <QLibrary>
#include <QtTest>
#include <memory>

#include "app_locale.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "own_servers.h"
#include "page_stack.h"
#include "platform/tunnel_backend.h"
#include "server_entries.h"
#include "server_list_logic.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "stored_choice_setup.h"
#include "vpn_connection.h"

namespace {

QStringList linesOf(const char *prefix, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1.%2:51820").arg(QLatin1String(prefix)).arg(i);
    return lines;
}

// Gives -1 when the library or its CallCount function cannot be resolved. The QLibrary object does
// not unload the library when it goes out of scope, so the count keeps growing over the whole run
// and callers have to compare a value from before with one from after.
int callsOf(const QString &library)
{
    QLibrary standin(library);
    auto count = reinterpret_cast<int (*)()>(standin.resolve("CallCount"));
    return count ? count() : -1;
}

}  // namespace

// The server list's controller against stand-in probe libraries, with the real central
// controller talking to a scripted tunnel service.
class TestServerListLogic : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeTunnelService> m_service;
    HomeLogic *m_home = nullptr;
    // Owned by the test: init() makes it and cleanup() deletes it, so no entries or probe library
    // carry over to the next test.
    ServerListLogic *m_logic = nullptr;
    const QStringList m_previousList = linesOf("198.51.100", 10);

    PreferenceStore *store() { return PreferenceStore::instance(); }
    QStringList noticesSeen;

    // Returns once the home controller has taken the stage over, not merely once the service has
    // sent it. What a test does next therefore acts on the new stage.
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
        // The change back to an empty text is not a notice and is left out. That lets probing()
        // compare the whole list and so catch a notice shown twice.
        connect(NoticeQueue::instance(), &NoticeQueue::textChanged, this, [this] {
            if (!NoticeQueue::instance()->text().isEmpty())
                noticesSeen << NoticeQueue::instance()->text();
        });
        // The expected notices are English sentences, so the locale is fixed before the
        // translations are installed.
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppLocale::instance()->install();
        m_service = std::make_unique<FakeTunnelService>();
        // The socket path has to be set before the home controller is made and initialised, so
        // that it talks to the scripted service.
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_service->socketPath());
        m_home = ControllerRegistry::instance()->put(new HomeLogic(nullptr));
        QCoro::waitFor(m_home->initConfig());
        QTRY_COMPARE(m_service->requestsFor("initialize").size(), 1);
    }

    void init()
    {
        setStage(QStringLiteral("disconnected"));
        // Cleared only after the stage has settled, so that requests caused by going back to
        // "disconnected" are not counted in the test that follows.
        m_service->requests.clear();
        noticesSeen.clear();
        store()->writeList(PrefKey::serverList, m_previousList);
        store()->writeText(PrefKey::currentNode, QStringLiteral("198.51.100.3:51820#3"));
        store()->writeText(PrefKey::configKey, QStringLiteral("[Peer]\nEndpoint = 198.51.100.3:51820"));
        // The tests read the choice both from the store and from m_home->currentNode(), so both
        // start at the same entry.
        setStoredChoice(m_home->vpn(), QStringLiteral("198.51.100.3:51820#3"));
        m_logic = new ServerListLogic;
    }

    void cleanup()
    {
        delete m_logic;
        m_logic = nullptr;
    }

    void aStoredListOfTenIsShownWithoutProbing()
    {
        // This library would deliver ten lines of its own, so a needless probe would show as a
        // higher call count and as 10.77.1 addresses in place of the stored ones.
        m_logic->setProbeLibrary(QStringLiteral(STANDIN_PROBE_TEN));
        const int before = callsOf(QStringLiteral(STANDIN_PROBE_TEN));
        m_logic->setUpServerList();
        QCOMPARE(m_logic->entries().size(), 10);
        QCOMPARE(m_logic->entries().first(), QStringLiteral("198.51.100.1:51820#1"));
        QCOMPARE(m_logic->entries().last(), QStringLiteral("198.51.100.10:51820#10"));
        QVERIFY(!m_logic->isProbing());
        QCOMPARE(callsOf(QStringLiteral(STANDIN_PROBE_TEN)), before);
    }

    // What each kind of probe result leaves behind.
    void probing_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QStringList>("storedAfter");
        QTest::addColumn<int>("calls");        // probe calls the one request made
        QTest::addColumn<bool>("shownAfter");  // the new list is shown
        QTest::addColumn<QString>("notice");
        QStringList ten = linesOf("10.77.1", 10);
        ten[2] += u'\r';
        ten[3] = QStringLiteral("10.77.1.4:443");
        QTest::newRow("ten lines") << STANDIN_PROBE_TEN << ten << 1 << true << QString();
        QTest::newRow("nine lines, three tries")
            << STANDIN_PROBE_NINE << QStringList(linesOf("10.77.2", 9).replaceInStrings(":51820", ":1")) << 3 << false
            << "The servers could not be probed: fewer than ten answered";
        // An empty text counts as an answer with one empty line, so it is tried three times and
        // overwrites the stored list. A null result, in the next row, ends after one call and
        // leaves the stored list alone.
        QTest::newRow("empty text, three tries") << STANDIN_PROBE_EMPTY << QStringList{""} << 3 << false
                                                 << "The servers could not be probed: fewer than ten answered";
        QTest::newRow("null result") << STANDIN_PROBE_NULL << m_previousList << 1 << false
                                     << "The servers could not be probed";
        QTest::newRow("no Test function")
            << STANDIN_PROBE_MISSING << m_previousList << 0 << false << "The servers could not be probed";
        // Calls cannot be counted in a library that does not load; the -1 makes probing() skip
        // that check.
        QTest::newRow("no library") << "/nonexistent/libtest.so" << m_previousList << -1 << false
                                    << "The servers could not be probed";
    }

    void probing()
    {
        QFETCH(QString, library);
        QFETCH(QStringList, storedAfter);
        QFETCH(int, calls);
        QFETCH(bool, shownAfter);
        QFETCH(QString, notice);
        // Shows the stored ten first, so that a failed probe has a visible list to leave
        // unchanged.
        m_logic->setUpServerList();
        const QStringList shownBefore = m_logic->entries();
        const int callsBefore = callsOf(library);

        m_logic->setProbeLibrary(library);
        // The spy has to exist before test() starts, or the first change, to probing, could be
        // missed.
        QSignalSpy dialog(m_logic, &ServerListLogic::probingChanged);
        auto probe = m_logic->test();
        // Up once and down once: no flicker between tries.
        QTRY_COMPARE(dialog.size(), 2);
        QVERIFY(!m_logic->isProbing());

        QCOMPARE(store()->readList(PrefKey::serverList), storedAfter);
        if (calls >= 0)
            QCOMPARE(callsOf(library) - callsBefore, calls);
        if (shownAfter)
            QCOMPARE(
                m_logic->entries(), storedAfter.isEmpty() ? QStringList() : [&] {
                    QStringList tagged;
                    for (int i = 0; i < storedAfter.size(); ++i)
                        tagged << storedAfter[i] + u'#' + QString::number(i + 1);
                    return tagged;
                }());
        else
            QCOMPARE(m_logic->entries(), shownBefore);
        if (notice.isEmpty())
            QVERIFY(noticesSeen.isEmpty());
        else
            QTRY_COMPARE(noticesSeen, QStringList{notice});
        // The current entry and the configuration are the user's choice, not the probe's.
        QCOMPARE(store()->readText(PrefKey::currentNode), QStringLiteral("198.51.100.3:51820#3"));
    }

    // The current entry chosen again is stored again and its endpoint written again (here
    // over a stale one), reconnecting when connected, like any other choice.
    void choosing_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("entry");
        // This entry is not in the stored list; choose() is expected to take it all the same.
        const QString other = QStringLiteral("10.77.1.4:443#4");
        const QString current = QStringLiteral("198.51.100.3:51820#3");
        QTest::newRow("another, disconnected") << "disconnected" << other;
        QTest::newRow("another, connected") << "connected" << other;
        QTest::newRow("the current again, disconnected") << "disconnected" << current;
        QTest::newRow("the current again, connected") << "connected" << current;
    }

    void choosing()
    {
        QFETCH(QString, stage);
        QFETCH(QString, entry);
        store()->writeText(PrefKey::configKey, QStringLiteral("[Peer]\nEndpoint = 203.0.113.9:1"));
        setStage(stage);
        m_service->requests.clear();
        PageStack::instance()->push(QStringLiteral("HomePage"));
        PageStack::instance()->push(QStringLiteral("ServerListPage"));
        // Taken after both pushes, so pages left on the stack by earlier rows do not matter; only
        // the one step back counts.
        const int depth = PageStack::instance()->depth();

        const QString endpointLine = QStringLiteral("[Peer]\nEndpoint = ") + entry.section(u'#', 0, 0);
        auto choice = m_logic->choose(entry);
        QTRY_COMPARE(m_home->currentNode(), entry);
        QCOMPARE(store()->readText(PrefKey::currentNode), entry);
        QTRY_COMPARE(store()->readText(PrefKey::configKey), endpointLine);
        QTRY_COMPARE(PageStack::instance()->depth(), depth - 1);  // the page was left

        if (stage == u"disconnected") {
            QTest::qWait(1500);  // longer than the reconnect delay: still nothing sent
            QVERIFY(m_service->requests.isEmpty());
        } else {
            // The stop goes out first and the start follows after the reconnect delay, so no start
            // may be there yet when the stop is seen. The start then carries the whole entry as
            // its address, but a configuration without the "#" part.
            QTRY_COMPARE(m_service->requestsFor("stop").size(), 1);
            QVERIFY(m_service->requestsFor("start").isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(m_service->requestsFor("start").size(), 1, 3000);
            const auto start = m_service->requestsFor("start").first().arguments;
            QCOMPARE(start.value("serverAddress").toString(), entry);
            QCOMPARE(start.value("wgQuickConfig").toString(), endpointLine);
        }
    }

    void refreshWhileConnectedStopsAndKeepsTheChoice()
    {
        setStage(QStringLiteral("connected"));
        m_service->requests.clear();
        m_logic->setProbeLibrary(QStringLiteral(STANDIN_PROBE_TEN));
        // Unlike choose(), a refresh stops the tunnel without starting it again.
        m_logic->refresh();
        QTRY_VERIFY(!m_logic->isProbing());
        QTRY_COMPARE(m_service->requestsFor("stop").size(), 1);
        QCOMPARE(m_logic->entries().first(), QStringLiteral("10.77.1.1:51820#1"));
        // The old entry is no longer listed; the choice and the configuration stay.
        QVERIFY(!m_logic->entries().contains(m_home->currentNode()));
        QCOMPARE(m_home->currentNode(), QStringLiteral("198.51.100.3:51820#3"));
        QCOMPARE(store()->readText(PrefKey::currentNode), QStringLiteral("198.51.100.3:51820#3"));
        QCOMPARE(store()->readText(PrefKey::configKey), QStringLiteral("[Peer]\nEndpoint = 198.51.100.3:51820"));
        QVERIFY(m_service->requestsFor("start").isEmpty());
    }

    // Stops that come from the list are the user's: once the service restarts, nothing
    // brings the tunnel back.
    void aStopFromTheListIsTheUsersDisconnect_data()
    {
        QTest::addColumn<bool>("deleteChosenOwnServer");  // else: the refresh
        QTest::newRow("refresh") << false;
        QTest::newRow("deleting the chosen own server") << true;
    }
    void aStopFromTheListIsTheUsersDisconnect()
    {
        QFETCH(bool, deleteChosenOwnServer);
        QString ownEntry;
        if (deleteChosenOwnServer) {
            // Each key is 32 bytes in Base64, the size of a WireGuard key, built from one repeated
            // byte.
            const QByteArray own = "[Interface]\nPrivateKey = " + QByteArray(32, '\x11').toBase64()
                + "\n[Peer]\nPublicKey = " + QByteArray(32, '\x22').toBase64()
                + "\nAllowedIPs = 0.0.0.0/0\nEndpoint = 198.51.100.9:51820\n";
            const auto imported = m_home->vpn()->ownServers()->importConfiguration(own, QStringLiteral("home.conf"));
            QVERIFY(imported.server);
            ownEntry = ServerEntry::own(imported.server->id).text();
            QVERIFY(QCoro::waitFor(m_home->vpn()->choose(ownEntry)) == false);
        }
        // Asks for the connection as the user would, so that there is a wish to be connected which
        // the stop from the list has to withdraw.
        m_home->toggle();
        setStage(QStringLiteral("connected"));
        m_service->requests.clear();
        if (deleteChosenOwnServer) {
            m_logic->removeOwnServer(ownEntry);
            // Deleting the chosen server leaves the choice empty at once, with no wait.
            QCOMPARE(m_home->currentNode(), QString());
        } else {
            m_logic->setProbeLibrary(QStringLiteral(STANDIN_PROBE_TEN));
            m_logic->refresh();
            QTRY_VERIFY(!m_logic->isProbing());
        }
        QTRY_COMPARE(m_service->requestsFor("stop").size(), 1);
        QVERIFY(!m_home->vpn()->intent().up);

        // The service's return is the moment at which a connection still wanted would be started
        // again.
        m_service->goAway();
        QTRY_COMPARE(m_home->stage(), TunnelStage::noConnection);
        m_service->comeBack();
        QTRY_COMPARE_WITH_TIMEOUT(m_home->stage(), TunnelStage::disconnected, 10000);
        // A start would go out before this question on the same channel.
        QCoro::waitFor(m_home->tunnel()->status());
        QVERIFY(m_service->requestsFor("start").isEmpty());
    }

    // The service answered the last stop before it sends this stage; the call that waited
    // for the answer ends (its resumption and clean-up are queued) before the program does.
    void cleanupTestCase()
    {
        setStage(QStringLiteral("disconnected"));
        // The first call runs the queued resumptions, which may in turn queue deletions. Deferred
        // deletions are not handled by a plain call outside an event loop, so the second call
        // names them.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestServerListLogic)
#include "tst_server_list_logic.moc"
