// The temporary mailbox as a user meets it: the real window, real clicks and key presses,
// against the mailbox stand-in over real HTTPS on loopback, the poll clock moved by hand.
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest>
#include <memory>
#include <vector>

#include "app_engine.h"
#include "app_locale.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "custom_interceptor.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "http/http_client.h"
#include "https_test_server.h"
#include "mailbox_service.h"
#include "page_stack.h"
#include "program_window.h"
#include "quick_items.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "temp_mail_logic.h"
#include "test_certificates.h"
#include "ticker.h"
#include "window_activity.h"
#include "window_driver.h"

// Each test opens the temporary mailbox page in the one program window, acts through the
// WindowDriver, then compares what the page shows, what its controller holds, what the preference
// store kept and what the server recorded. The window, the store and the servers are shared by the
// whole run, so a test writes the preferences it depends on before it calls openMailbox(), which
// replaces the page and waits for its domains. Polls go out only when a test advances the Ticker,
// though their answers still travel over a real connection and have to be waited for.
// initTestCase() must have set the clock, the settings and the HTTP client before the window
// loads.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace std::chrono_literals;

namespace {
// Stored as the signed-in account's token in initTestCase(), so the checks for zero "token"
// headers run while there is a token that could be sent.
const QString accountToken = QStringLiteral("account-token-never-for-the-mailbox");
}  // namespace

class TestTempMail : public QObject
{
    Q_OBJECT

    FakeTunnelService m_tunnel;
    QDateTime m_now = QDateTime::currentDateTimeUtc();
    MailboxService m_mailbox{{.clock = [this] { return m_now; }}};
    // A mailbox that answers the domain list at once and holds every poll until released.
    HttpsTestServer m_holding;
    // Responders of unanswered polls, oldest first; release() answers and removes the front one.
    std::vector<std::unique_ptr<QHttpServerResponder>> m_held;
    // Counts polls that arrived at m_holding and does not fall when one is answered, unlike the
    // size of m_held.
    int m_heldPolls = 0;
    // Non-empty notice texts in the order they appeared since the last openMailbox(), which
    // empties the list.
    QStringList m_notices;
    // Kind and argument of every page pushed, openMailbox()'s own push included, so a test clears
    // it just before the action it wants to observe.
    QList<QPair<QString, QVariant>> m_pushes;
    // Members are destroyed in reverse order: declared after the servers, the engine and its QML
    // objects go while the servers still exist.
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_ui;

    PreferenceStore *store() { return PreferenceStore::instance(); }
    // Looks once and does not wait, unlike WindowDriver::shown(), so QTRY_VERIFY can wait for the
    // list to open as well as to close. An item that does not exist counts as closed.
    bool domainListShown()
    {
        QQuickItem *list = m_ui.item(QStringLiteral("domainList"));
        return list && list->isVisible();
    }
    // Looked up anew at every call, because openMailbox() replaces the page and a kept pointer
    // could belong to the closed one. Null while no such controller is registered.
    TempMailLogic *logic() { return ControllerRegistry::instance()->find<TempMailLogic>(); }

    // Opens the mailbox afresh on the given service and waits for its domain list.
    void openMailbox(const QString &origin)
    {
        // Set before the page is pushed, since the page asks for its domain list as it opens.
        AppSettings::instance().set(AppSettings::Key::MailApi, origin);
        // Closes from the top down to the root page, so a mailbox left open by an earlier test
        // goes too and the new page reads the stored name and domain again.
        while (PageStack::instance()->depth() > 1)
            PageStack::instance()->close(PageStack::instance()->top());
        PageStack::instance()->push(QStringLiteral("TempMailPage"));
        // A failed check in a helper returns from the helper only: the calling test is marked as
        // failed but runs on.
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("TempMailPage"));
        // A filled list also means that the opening request has been answered, so a poll count
        // taken after this starts from a settled state.
        QTRY_VERIFY(logic() && !logic()->domainList().isEmpty());
        m_notices.clear();
    }

    // Call it before openMailbox(): the page reads both values when it opens, and earlier tests
    // leave theirs in the store.
    void forgetMailbox()
    {
        store()->remove(PrefKey::emailUsername);
        store()->remove(PrefKey::emailSuffix);
    }

    // Picks the polls out of everything the server recorded, domain list requests left out. The
    // record reaches back over earlier tests, so callers compare with a count they took
    // beforehand.
    QList<RecordedRequest> polls(HttpsTestServer &server)
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests())
            if (QUrlQuery(request.url).queryItemValue(QStringLiteral("action")) == QStringLiteral("getMessages"))
                found << request;
        return found;
    }

    void release(int status, const QByteArray &body)
    {
        // front() on an empty vector is undefined, so a release with no poll waiting ends here as
        // a failure.
        QVERIFY(!m_held.empty());
        HttpsTestServer::respond(*m_held.front(), status, status == 200 ? "application/json" : "text/plain", body);
        // Removed once answered: a responder serves a single request, and the next release() must
        // reach the next poll.
        m_held.erase(m_held.begin());
    }

private slots:
    void initTestCase()
    {
        // Switched before the window exists, so nothing the page starts is driven by real time.
        Ticker::useManualClock(true);
        NoticeQueue::instance()->setDurations(1, 1);
        // The text also changes to empty when a notice goes; skipping that makes one notice count
        // once, which the comparisons of m_notices rely on.
        connect(NoticeQueue::instance(), &NoticeQueue::textChanged, this, [this] {
            if (!NoticeQueue::instance()->text().isEmpty())
                m_notices << NoticeQueue::instance()->text();
        });
        connect(PageStack::instance(), &PageStack::pushed, this, [this](const QString &kind, const QVariant &argument) {
            m_pushes.append({kind, argument});
        });
        // Two kinds of request share this path. The domain list has to be answered at once or
        // openMailbox() would time out; everything else is taken for a poll and left waiting.
        m_holding.route(QStringLiteral("/api/v1/"),
                        [this](const RecordedRequest &request, QHttpServerResponder &&responder) {
                            if (QUrlQuery(request.url).queryItemValue(QStringLiteral("action"))
                                == QStringLiteral("getDomainList")) {
                                HttpsTestServer::respond(responder, 200, "application/json", R"(["held.test"])");
                                return;
                            }
                            ++m_heldPolls;
                            // Moved to the heap because the answer is sent by release(), long
                            // after this handler has returned.
                            m_held.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
                        });

        auto &settings = AppSettings::instance();
        // Fixed, because tests compare English texts such as "Copy Success".
        settings.set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        settings.set(AppSettings::Key::TunnelSocket, m_tunnel.socketPath());
        settings.set(AppSettings::Key::Mirrors, QString());
        // The account host is another port on the same address: the token must not follow.
        const QString accountHost = QStringLiteral("127.0.0.1:9");
        settings.set(AppSettings::Key::AccountHost, accountHost);
        settings.set(AppSettings::Key::MailApi, m_mailbox.origin());
        prepareLookAndLanguage();
        HttpClientConfig config;
        config.baseUrl = QStringLiteral("https://") + accountHost + u'/';
        config.interceptors.append(std::make_shared<CustomInterceptor>(accountHost));
        config.caFile = TestCertificates::shared().caFile();
        // Installed before the window loads, so the first request of any page already goes through
        // this client.
        HttpClient::setInstance(new HttpClient(std::move(config), this));

        m_window = loadProgramWindow(m_engine);
        m_ui.setWindow(m_window);
        // The driver's methods use the window without checking it. When initTestCase() fails, Qt
        // Test runs none of the tests, so they can count on a window.
        QVERIFY(m_window);
        QTRY_VERIFY(ControllerRegistry::instance()->find<HomeLogic>());
        // The store is not necessarily open as soon as the window is there; the token is written
        // only once it is.
        QTRY_VERIFY(store()->isOpen());
        store()->writeText(PrefKey::token, accountToken);
    }

    void firstOpeningStoresAFreshNameAndTheFirstDomain()
    {
        // Without this, a name kept from an earlier run or test would be shown and no new one
        // made.
        forgetMailbox();
        openMailbox(m_mailbox.origin());
        const QString name = m_ui.textOf(QStringLiteral("usernameField"));
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z0-9]{12}$")).match(name).hasMatch(), qPrintable(name));
        QCOMPARE(store()->readText(PrefKey::emailUsername), name);
        QCOMPARE(logic()->domainList(), m_mailbox.domains());
        // The selection may follow the list a little later, hence the wait. The store is then read
        // without one: the domain must be saved by the time it is selected.
        QTRY_COMPARE(logic()->selectedDomain(), m_mailbox.domains().first());
        QCOMPARE(store()->readText(PrefKey::emailSuffix), m_mailbox.domains().first());
        // Checks the picker itself, which could lag behind the controller.
        QCOMPARE(m_ui.shown(QStringLiteral("domainPicker"))->property("displayText").toString(),
                 m_mailbox.domains().first());
        QVERIFY(!logic()->isTicking());  // receiving is off: no clock runs
        QVERIFY(m_ui.snapshot(QStringLiteral("temp-mail-editor")));
    }

    void randomNamesAreUniformOverLettersAndDigits()
    {
        // 3000 names of 12 characters spread over 36 symbols give 1000 each, with a standard
        // deviation of about 31. The limits lie some 300 away, so chance practically never breaks
        // them, while a symbol drawn a third too often or too rarely does.
        QHash<QChar, int> counts;
        for (int i = 0; i < 3000; ++i)
            for (const QChar character : TempMailLogic::randomName())
                ++counts[character];
        QCOMPARE(counts.size(), 36);  // 36 000 characters: every letter and digit turns up
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            QVERIFY2(it.key().isDigit() || (it.key() >= u'a' && it.key() <= u'z'), qPrintable(QString(it.key())));
            QVERIFY2(it.value() > 700 && it.value() < 1300, qPrintable(QString(it.key())));  // 1000 expected
        }
    }

    void storedNameAndDomainStayWhenTheListLacksTheDomain()
    {
        store()->writeText(PrefKey::emailUsername, QStringLiteral("keptname"));
        store()->writeText(PrefKey::emailSuffix, QStringLiteral("gone.test"));
        openMailbox(m_mailbox.origin());
        QCOMPARE(m_ui.textOf(QStringLiteral("usernameField")), QStringLiteral("keptname"));
        QCOMPARE(logic()->selectedDomain(), QStringLiteral("gone.test"));
        QCOMPARE(store()->readText(PrefKey::emailSuffix), QStringLiteral("gone.test"));
        // The picker can only display an option it has: with "gone.test" not among them it shows
        // nothing, although the controller and the store still hold that domain.
        QCOMPARE(m_ui.shown(QStringLiteral("domainPicker"))->property("displayText").toString(), QString());
    }

    // The domain picker opens on the press, the focused domain follows the finger while
    // it is held, and the release chooses the domain under it, stored at once.
    void aPressSlideAndReleaseChoosesTheDomain_data()
    {
        // `stored` and `chosen` are indexes into the mailbox's domains, which must number at least
        // three. "up one" starts on index 1, slides one option up and expects index 0.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("steps");  // options slid over, down (+) or up (-)
        QTest::addColumn<int>("chosen");
        QTest::newRow("down two") << 0 << 2 << 2;
        QTest::newRow("up one") << 1 << -1 << 0;
        QTest::newRow("down and back") << 1 << 0 << 1;
    }

    void aPressSlideAndReleaseChoosesTheDomain()
    {
        QFETCH(int, stored);
        QFETCH(int, steps);
        QFETCH(int, chosen);
        const QStringList domains = m_mailbox.domains();
        store()->writeText(PrefKey::emailSuffix, domains.at(stored));
        openMailbox(m_mailbox.origin());
        QQuickItem *picker = m_ui.shown(QStringLiteral("domainPicker"));
        // The driver's mouse click would press and release in one go; only its resting point is
        // taken here, so the test can hold the button itself.
        const QPoint start = m_ui.atRest(picker);
        QVERIFY(!start.isNull());
        // An option is taken to be as tall as the picker, which turns a number of options into
        // pixels.
        const int step = int(picker->height());

        QTest::mousePress(m_window, Qt::LeftButton, {}, start);
        QTRY_VERIFY(domainListShown());  // open while held
        // Moves with the button held (QTest's mouseMove carries no buttons), half an option
        // at a time, past the end and back when the row says 0.
        QList<QPoint> path;
        // A row with 0 steps still has to leave the start before it returns, so it slides two
        // options down first.
        const int furthest = steps == 0 ? 2 : steps;
        // With two steps and a height of 41 the offsets are 20, 41, 61 and 82. Halving comes last,
        // so an odd height costs less than a pixel and the loss does not add up.
        for (int half = 1; half <= 2 * std::abs(furthest); ++half)
            path << start + QPoint(0, (furthest > 0 ? 1 : -1) * half * step / 2);
        if (steps == 0)
            path << start;
        for (const QPoint to : path) {
            // sendEvent() delivers directly, so the list has handled every move before the check
            // below that nothing is chosen yet.
            QMouseEvent move(QEvent::MouseMove, to, m_window->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QGuiApplication::sendEvent(m_window, &move);
        }
        QCOMPARE(logic()->selectedDomain(), domains.at(stored));  // nothing chosen while held
        // Released where the last move ended. The path has at least two points in each row, so
        // last() is valid.
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, path.last());

        QTRY_VERIFY(!domainListShown());
        QCOMPARE(logic()->selectedDomain(), domains.at(chosen));
        QCOMPARE(store()->readText(PrefKey::emailSuffix), domains.at(chosen));
        QCOMPARE(picker->property("displayText").toString(), domains.at(chosen));
    }

    // A click, which does not slide, leaves the list open for a click on a domain.
    void aClickOpensTheDomainListForAClick()
    {
        // Stored as the first domain, so that choosing the second is a visible change.
        store()->writeText(PrefKey::emailSuffix, m_mailbox.domains().first());
        openMailbox(m_mailbox.origin());
        QVERIFY(m_ui.click(QStringLiteral("domainPicker")));
        QTRY_VERIFY(domainListShown());
        // click() waits until the option stands still, so the press does not land while the list
        // is still opening.
        QVERIFY(m_ui.click(QStringLiteral("domainItem1")));
        QTRY_VERIFY(!domainListShown());
        QCOMPARE(logic()->selectedDomain(), m_mailbox.domains().at(1));
        QCOMPARE(store()->readText(PrefKey::emailSuffix), m_mailbox.domains().at(1));
    }

    // The service's setting may end in "/": the requests go to the same path.
    void anOriginEndingInASlashReachesTheSameApi()
    {
        openMailbox(m_mailbox.origin() + u'/');
        // Nothing is being received, so the last request is the domain list's. Simply joining the
        // origin and the path would have given "//api/v1/".
        QCOMPARE(m_mailbox.server().requests().last().url.path(), QStringLiteral("/api/v1/"));
    }

    void aHandEditedNameIsUsedButNotStored()
    {
        store()->writeText(PrefKey::emailUsername, QStringLiteral("keptname"));
        store()->writeText(PrefKey::emailSuffix, m_mailbox.domains().at(1));
        openMailbox(m_mailbox.origin());
        // type() puts the caret at the end first, so the accepted characters are appended:
        // "keptname" becomes "keptnamey9".
        m_ui.type(QStringLiteral("usernameField"), QStringLiteral("X.y_9"));  // only "y9" passes
        QCOMPARE(m_ui.textOf(QStringLiteral("usernameField")), QStringLiteral("keptnamey9"));
        QCOMPARE(logic()->usernameInput(), QStringLiteral("keptnamey9"));
        QCOMPARE(store()->readText(PrefKey::emailUsername), QStringLiteral("keptname"));

        m_ui.click(QStringLiteral("startButton"));
        // The results of these clicks are not checked here; one that failed shows up in the
        // clipboard comparison.
        m_ui.click(QStringLiteral("copyButton"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keptnamey9@") + m_mailbox.domains().at(1));
        QTRY_COMPARE(m_notices, QStringList{QStringLiteral("Copy Success")});
        // Taken before the clock moves, so exactly one more poll is expected from the five
        // seconds.
        const qsizetype before = polls(m_mailbox.server()).size();
        Ticker::advance(5s);
        QTRY_COMPARE(polls(m_mailbox.server()).size(), before + 1);
        QCOMPARE(QUrlQuery(polls(m_mailbox.server()).last().url).queryItemValue(QStringLiteral("login")),
                 QStringLiteral("keptnamey9"));

        // A new page takes its name from the store, which shows that the edit lived only as long
        // as the old page.
        openMailbox(m_mailbox.origin());
        QCOMPARE(m_ui.textOf(QStringLiteral("usernameField")), QStringLiteral("keptname"));
    }

    // Also after a key the name field refused: the field still shows the controller's name.
    void resetDialogReplacesTheNameOnlyOnOk_data()
    {
        QTest::addColumn<QString>("typedFirst");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Cancel") << ""
                                << "resetCancel" << false;
        QTest::newRow("Ok") << ""
                            << "resetOk" << true;
        QTest::newRow("a refused capital, then Ok") << "Q"
                                                    << "resetOk" << true;
    }

    void resetDialogReplacesTheNameOnlyOnOk()
    {
        QFETCH(QString, typedFirst);
        QFETCH(QString, button);
        QFETCH(bool, replaced);
        store()->writeText(PrefKey::emailUsername, QStringLiteral("before"));
        openMailbox(m_mailbox.origin());
        if (!typedFirst.isEmpty()) {
            QVERIFY(m_ui.type(QStringLiteral("usernameField"), typedFirst));
            // The refused key changes nothing on screen, yet it must not stop the field from
            // following the controller when a new name is set below.
            QCOMPARE(m_ui.textOf(QStringLiteral("usernameField")), QStringLiteral("before"));
        }
        m_ui.click(QStringLiteral("randomNameButton"));
        m_ui.click(button);
        // A closed dialog may have destroyed its button or merely hidden it; either counts as
        // closed.
        QTRY_VERIFY(!m_ui.item(button) || !m_ui.item(button)->isVisible());
        const QString name = m_ui.textOf(QStringLiteral("usernameField"));
        // "before" has six characters and a random name twelve, so a new name can never equal it
        // by chance.
        QCOMPARE(name != QStringLiteral("before"), replaced);
        // Holds for both buttons: after Cancel the field, store and controller all still say
        // "before", after Ok all three have the same new name.
        QCOMPARE(store()->readText(PrefKey::emailUsername), name);
        QCOMPARE(logic()->usernameInput(), name);  // what the polls will use
        if (replaced)
            QVERIFY(QRegularExpression(QStringLiteral("^[a-z0-9]{12}$")).match(name).hasMatch());
    }

    void pollsFiveSecondsAfterStartWithoutTheToken()
    {
        store()->writeText(PrefKey::emailUsername, QStringLiteral("pollname"));
        store()->writeText(PrefKey::emailSuffix, m_mailbox.domains().first());
        openMailbox(m_mailbox.origin());
        const qsizetype before = polls(m_mailbox.server()).size();
        // Nothing received yet: the page says what to do next.
        QCOMPARE(m_ui.textOf(QStringLiteral("mailboxEmpty")),
                 QStringLiteral("No mail yet. Start receiving, then send mail to this address."));
        m_ui.click(QStringLiteral("startButton"));
        QVERIFY(m_ui.shown(QStringLiteral("pollBar")));
        QCOMPARE(m_ui.textOf(QStringLiteral("addressText")), QStringLiteral("pollname@") + m_mailbox.domains().first());
        Ticker::advance(4950ms);
        // 4950 of 5000 ms is 0.99: nearly full, but not yet due.
        QVERIFY(logic()->pollProgress() > 0.98 && logic()->pollProgress() < 1.0);
        // Gives a request sent too early a turn of the event loop before the count is compared.
        QTest::qWait(0);
        QCOMPARE(polls(m_mailbox.server()).size(), before);  // not yet
        // Completes the 5000 ms, and the poll is due exactly here.
        Ticker::advance(50ms);
        QTRY_COMPARE(polls(m_mailbox.server()).size(), before + 1);

        const RecordedRequest poll = polls(m_mailbox.server()).last();
        QCOMPARE(poll.url.path(), QStringLiteral("/api/v1/"));
        // Compared as a whole string, so the order of the parameters counts and an extra one would
        // fail.
        QCOMPARE(poll.url.query(),
                 QStringLiteral("action=getMessages&login=pollname&domain=") + m_mailbox.domains().first());
        // The device header arrives while the token does not: the account's secret is held back,
        // not every added header.
        QCOMPARE(poll.headerCount("token"), 0);
        QCOMPARE(poll.header("device"), QByteArray("Windows"));
        // The oldest request on record: a page asks for its domains when it opens, before it can
        // poll.
        const RecordedRequest domains = m_mailbox.server().requests().first();
        QCOMPARE(domains.url.query(), QStringLiteral("action=getDomainList"));
        QCOMPARE(domains.headerCount("token"), 0);

        // The answer lists the sample mail and starts the next five seconds.
        QTRY_COMPARE(logic()->messageList().size(), 1);
        // Exactly zero can be expected, because the manual clock has not moved since the answer
        // restarted the count.
        QCOMPARE(logic()->pollProgress(), 0.0);
        QTRY_VERIFY(!m_ui.item(QStringLiteral("mailboxEmpty"))->isVisible());
        QCOMPARE(m_ui.textOf(QStringLiteral("messageSubject0")), MailboxService::sampleSubject());
        QVERIFY(logic()->isTicking());

        m_mailbox.deliver(QStringLiteral("pollname@") + m_mailbox.domains().first(), QStringLiteral("Hello there"),
                          QStringLiteral("A delivered mail"));
        Ticker::advance(5s);
        QTRY_COMPARE(logic()->messageList().size(), 2);
        QCOMPARE(m_ui.textOf(QStringLiteral("messageSubject0")), QStringLiteral("Hello there"));
        QVERIFY(m_ui.snapshot(QStringLiteral("temp-mail-receiving")));

        m_ui.click(QStringLiteral("stopButton"));
        QVERIFY(m_ui.shown(QStringLiteral("startButton")));
        QCOMPARE(logic()->pollProgress(), 0.0);
        QVERIFY(!logic()->isTicking());
        const qsizetype stopped = polls(m_mailbox.server()).size();
        Ticker::advance(60s);
        // Proving that nothing was sent takes real time: a stray request needs a moment to reach
        // the server. The minute just advanced would have been enough for twelve polls.
        QTest::qWait(50);
        QCOMPARE(polls(m_mailbox.server()).size(), stopped);
        QCOMPARE(logic()->messageList().size(), 2);  // the list stays
    }

    // Hidden, the mailbox sends nothing however long it waits; shown again, what came in
    // meanwhile is fetched at once, not after what remained of the five seconds.
    void aMailThatCameWhileHiddenShowsAsSoonAsTheWindowDoes()
    {
        store()->writeText(PrefKey::emailUsername, QStringLiteral("hiddenname"));
        store()->writeText(PrefKey::emailSuffix, m_mailbox.domains().first());
        openMailbox(m_mailbox.origin());
        m_ui.click(QStringLiteral("startButton"));
        QVERIFY(m_ui.shown(QStringLiteral("pollBar")));
        Ticker::advance(5s);
        QTRY_COMPARE(logic()->messageList().size(), 1);
        // One second into the next round, four would remain. The poll expected after show() can
        // therefore not come from the timer, as the clock stands still from then on.
        Ticker::advance(1s);
        const qsizetype before = polls(m_mailbox.server()).size();

        m_window->hide();
        // Waits until the program itself has noticed that it is hidden; advancing the clock
        // earlier could still send a poll.
        QTRY_VERIFY(!WindowActivity::instance()->isVisible());
        m_mailbox.deliver(QStringLiteral("hiddenname@") + m_mailbox.domains().first(), QStringLiteral("While away"),
                          QStringLiteral("Sent while the window was hidden"));
        Ticker::advance(60s);
        QTest::qWait(50);
        QCOMPARE(polls(m_mailbox.server()).size(), before);

        m_window->show();
        QTRY_VERIFY(WindowActivity::instance()->isVisible());
        QTRY_COMPARE(polls(m_mailbox.server()).size(), before + 1);  // the clock did not move
        QTRY_COMPARE(logic()->messageList().size(), 2);
        QCOMPARE(m_ui.textOf(QStringLiteral("messageSubject0")), QStringLiteral("While away"));
        QVERIFY(logic()->isTicking());
        m_ui.click(QStringLiteral("stopButton"));
        QVERIFY(m_ui.shown(QStringLiteral("startButton")));
    }

    void openingAMessageStopsAndPushesTheMailDetail()
    {
        store()->writeText(PrefKey::emailUsername, QStringLiteral("pollname"));
        store()->writeText(PrefKey::emailSuffix, m_mailbox.domains().first());
        openMailbox(m_mailbox.origin());
        m_ui.click(QStringLiteral("startButton"));
        Ticker::advance(5s);
        QTRY_VERIFY(!logic()->messageList().isEmpty());
        // Read before the click, to be compared with the id handed to the detail page.
        const int id = logic()->messageList().first().toMap().value(QStringLiteral("id")).toInt();
        // Drops the push made by openMailbox(), so the one left is the message's.
        m_pushes.clear();
        m_ui.click(QStringLiteral("openMessage0"));
        QTRY_COMPARE(m_pushes.size(), 1);
        QCOMPARE(m_pushes.first().first, QStringLiteral("MailDetailPage"));
        const QVariantMap route = m_pushes.first().second.toMap();
        // Exactly the four values checked below, so an addition to the route has to be made here
        // too.
        QCOMPARE(route.size(), 4);
        QCOMPARE(route.value(QStringLiteral("action")).toString(), QStringLiteral("readMessage"));
        QCOMPARE(route.value(QStringLiteral("login")).toString(), QStringLiteral("pollname"));
        QCOMPARE(route.value(QStringLiteral("domain")).toString(), m_mailbox.domains().first());
        QCOMPARE(route.value(QStringLiteral("id")).toInt(), id);
        // Opening a message ends receiving as the stop button does, so the page underneath sends
        // no polls while the mail is read.
        QVERIFY(!logic()->receiving());
        QVERIFY(!logic()->isTicking());
    }

    // A sender, subject or notice is shown as the characters it is: markup in it is text,
    // never styling, and an image it names is never loaded.
    void outsideTextIsShownAsWritten()
    {
        store()->writeText(PrefKey::emailUsername, QStringLiteral("plainname"));
        store()->writeText(PrefKey::emailSuffix, m_mailbox.domains().first());
        openMailbox(m_mailbox.origin());
        m_ui.click(QStringLiteral("startButton"));
        const QString subject = QStringLiteral("<b>Hi</b><img src=\"file:///etc/hostname\">");
        const QString from = QStringLiteral("<i>Bank</i>");
        m_mailbox.deliver(QStringLiteral("plainname@") + m_mailbox.domains().first(), subject, QStringLiteral("x"),
                          from);
        Ticker::advance(5s);
        // The text property returns the source string whether or not it is rendered as markup, so
        // this alone would not tell; the widths measured below do.
        QTRY_COMPARE(m_ui.textOf(QStringLiteral("messageSubject0")), subject);
        // Shown as written: as wide as its characters, markup included.
        const auto showsAllOf = [this](const QString &name, const QString &text) {
            QQuickItem *item = m_ui.shown(name);
            const QFontMetricsF metrics(item->property("font").value<QFont>());
            // Rendered as markup, "<b>Hi</b>" would draw two of its nine characters and fall far
            // below its plain width. The factor 0.9 leaves room for small differences in
            // measuring.
            return item->property("contentWidth").toReal() >= 0.9 * metrics.horizontalAdvance(text);
        };
        QVERIFY(showsAllOf(QStringLiteral("messageFrom0"), from));
        // Only the beginning of the subject is asked for, so a long one cut short in its row still
        // passes.
        QVERIFY(showsAllOf(QStringLiteral("messageSubject0"), QStringLiteral("<b>Hi</b>")));
        m_ui.click(QStringLiteral("stopButton"));
        // Notices are drawn by another item than the rows, so they are checked separately.
        showSuccess(QStringLiteral("<b>Refused</b>"));
        QTRY_VERIFY(m_ui.shown(QStringLiteral("noticeText")));
        QVERIFY(showsAllOf(QStringLiteral("noticeText"), QStringLiteral("<b>Refused</b>")));
    }

    void neverTwoPollsInFlightAndAFailureKeepsPolling()
    {
        openMailbox(m_holding.origin());
        // The counter runs on over the whole run; from here it counts this test's polls.
        m_heldPolls = 0;
        m_ui.click(QStringLiteral("startButton"));
        Ticker::advance(5s);
        QTRY_COMPARE(m_heldPolls, 1);
        // While an answer is awaited the bar is full and the clock stops, so no time builds up
        // towards another poll.
        QVERIFY(logic()->pollProgress() >= 1.0);  // the bar stays full
        QVERIFY(!logic()->isTicking());

        // Stopping and starting again while the poll runs sends no second one.
        m_ui.click(QStringLiteral("stopButton"));
        m_ui.click(QStringLiteral("startButton"));
        // Time for six polls, had the restart begun a new count beside the running request.
        Ticker::advance(30s);
        QTest::qWait(50);
        QCOMPARE(m_heldPolls, 1);

        // A failure resets the bar, says why, and the next poll goes out five seconds later.
        release(500, "mailbox down");
        QTRY_COMPARE(logic()->pollProgress(), 0.0);
        // Exactly one, since openMailbox() emptied the list: the failure is reported once.
        QTRY_COMPARE(m_notices.size(), 1);
        QVERIFY(logic()->isTicking());
        Ticker::advance(4950ms);
        QTest::qWait(50);
        QCOMPARE(m_heldPolls, 1);
        Ticker::advance(50ms);
        QTRY_COMPARE(m_heldPolls, 2);
        // An empty list is a valid answer and restarts the five seconds just as the failure did.
        release(200, "[]");
        QTRY_COMPARE(logic()->pollProgress(), 0.0);
        m_ui.click(QStringLiteral("stopButton"));
    }

    void cleanupTestCase()
    {
        // Polls are left here only when a test stopped early. Each release() removes one, so the
        // loop ends with every request answered before the servers are destroyed.
        while (!m_held.empty())
            release(200, "[]");
    }
};

// Creates the application before the test object, which the engine among its members needs, and
// runs the tests in the order they are declared.
QTEST_MAIN(TestTempMail)
#include "tst_temp_mail.moc"
