// The account pages as a user meets them: the real window, real clicks and key presses,
// against the account service's stand-in over real HTTPS on loopback.
#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

#include "account_service.h"
#include "app_engine.h"
#include "app_locale.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "custom_interceptor.h"
#include "debug_log_reader.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "http/http_client.h"
#include "page_stack.h"
#include "program_window.h"
#include "quick_items.h"
#include "register_logic.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "test_certificates.h"
#include "ticker.h"
#include "window_driver.h"

// Loads the real program window and drives its sign-in, registration and password-reset pages with
// clicks and keys, while an AccountService in the same process answers over HTTPS. Input goes
// through m_ui to the pages, their requests through the HttpClient installed in initTestCase to
// m_service, and the outcome is read from four places: the notices shown, the page on top, the
// stored token and the requests recorded. Mailed codes come back through m_codes, so a test can
// type what a user would read in the e-mail. Time for countdowns is moved by hand with
// Ticker::advance.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace std::chrono_literals;

namespace {
// The account that initTestCase adds and the sign-in tests use. The last test searches files for
// this same password, so the tests that sign alice in must type this constant.
const QString alice = QStringLiteral("alice"), alicePassword = QStringLiteral("s3cret-Pass word"),
              aliceMail = QStringLiteral("alice@mail.test");
}  // namespace

// Qt Test runs the slots in the order they are declared, on one window, one store and one service,
// and some build on earlier ones: resetSendsItsValuesInTheQuery needs the bob that
// registrationCountsDownThenRegisters created. Moving a slot, or running it alone, can change what
// it finds.
class TestAccountPages : public QObject
{
    Q_OBJECT

    FakeTunnelService m_tunnel;
    // The service's clock reads this member and nothing here moves it on, so for m_service time
    // stands still however long the run takes. It is declared before m_service, whose clock refers
    // to it.
    QDateTime m_now = QDateTime::currentDateTimeUtc();
    AccountService m_service{{.clock = [this] { return m_now; }, .passwordIterations = 1000}};
    // A newer mail to the same address replaces the older code, so read it only after the page has
    // shown that the request was answered.
    QHash<QString, QString> m_codes;  // the last code e-mailed to each address
    // Texts in the order they appeared, since the last clear. Tests compare the whole list, so an
    // extra or repeated notice fails them as well as a wrong one.
    QStringList m_notices;
    // The HTTP client's connectivity check returns this on every call; setting it to false takes
    // the program offline without touching the service.
    bool m_online = true;
    // Declared after the tunnel and the account service, and so destroyed before them: the pages
    // go first, then the services they talk to.
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_ui;

    PreferenceStore *store() { return PreferenceStore::instance(); }

    // Starts a test on a known page: closes whatever lies above the bottom page, then pushes the
    // wanted one. With a stack of HomePage, RegisterPage, one pass of the loop leaves HomePage,
    // and kind goes on top of that.
    void open(const QString &kind)
    {
        while (PageStack::instance()->depth() > 1)
            PageStack::instance()->close(PageStack::instance()->top());
        PageStack::instance()->push(kind);
        QTRY_COMPARE(PageStack::instance()->top(), kind);
        // Cleared last, so that a notice left from the test before, or raised while the pages
        // changed, is not counted for this one.
        m_notices.clear();
    }

    // The requests of one path that reached the service since the mark.
    QList<RecordedRequest> requestsTo(const QString &path, qsizetype since = 0)
    {
        // The path alone is compared, without the query, so the tests can check the query
        // themselves. The mark is the size of the recorded list taken before an action: with 7
        // requests recorded by then, the search starts at index 7, the first new one.
        QList<RecordedRequest> found;
        const auto all = m_service.server().requests();
        for (qsizetype i = since; i < all.size(); ++i)
            if (all[i].url.path() == path)
                found << all[i];
        return found;
    }

    // This program forgets its session, which stays alive at the service: to the service
    // the next sign-in comes from a second device.
    void forgetTheSessionHere()
    {
        // The token is held twice, in the store and by home(), and both copies have to go. The
        // sign-out button is not used here because that would tell the service, and the session
        // has to stay open there.
        store()->remove(PrefKey::token);
        home()->setToken(QString());
    }

private slots:
    void initTestCase()
    {
        // From here on countdowns move only when a test calls Ticker::advance, so a label such as
        // "59s" can be compared exactly. It is set before the window loads, so no page starts on
        // the real clock.
        Ticker::useManualClock(true);
        // Notices need not stay on screen, because the tests read them from m_notices.
        NoticeQueue::instance()->setDurations(1, 1);
        connect(NoticeQueue::instance(), &NoticeQueue::textChanged, this, [this] {
            // The text also changes to empty when a notice goes away; that change is not a notice
            // and is left out.
            if (!NoticeQueue::instance()->text().isEmpty())
                m_notices << NoticeQueue::instance()->text();
        });
        // requestsTo() and the marks taken from requests().size() rest on this list.
        m_service.server().setKeepingRequests(true);
        // No mail leaves the process: the body is handed to this function, which keeps just the
        // code found in it, under the address it was meant for.
        m_service.setMailDelivery([this](const QString &address, const QString &, const QString &body) {
            m_codes[address] = AccountService::codeIn(body);
        });
        // An empty answer means the account was added. If it fails here, Qt Test runs none of the
        // tests.
        QCOMPARE(m_service.addAccount(alice, alicePassword, aliceMail), QString());

        auto &settings = AppSettings::instance();
        settings.set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        settings.set(AppSettings::Key::TunnelSocket, m_tunnel.socketPath());
        settings.set(AppSettings::Key::Mirrors, QString());
        settings.set(AppSettings::Key::AccountHost, m_service.authority());
        prepareLookAndLanguage();  // the locale, and the theme VELMORA_COLOR_SCHEME may fix
        HttpClientConfig config;
        config.baseUrl = m_service.origin() + u'/';
        config.interceptors.append(std::make_shared<CustomInterceptor>(m_service.authority()));
        config.caFile = TestCertificates::shared().caFile();
        config.connectivityCheck = [this] { return m_online; };
        // The last test expects to find "/token/login" in the debug log, and looks for secrets in
        // the files once the traffic has been logged.
        config.logTraffic = true;
        HttpClient::setInstance(new HttpClient(std::move(config), this));

        m_window = loadProgramWindow(m_engine);
        m_ui.setWindow(m_window);
        QVERIFY(m_window);
        // home() can still be null just after loading, and the next line calls through it.
        QTRY_VERIFY(home());
        // The settings tab, which holds the user name, the sign-in link and the sign-out button.
        // Tests that return to HomePage look for these without switching tabs again.
        home()->switchTab(2);
    }

    // Each row gives what is entered and what must be left of it. Characters that do not fit are
    // dropped one by one and the rest stays, rather than the whole input being refused.
    void fieldsKeepOnlyWhatTheirPatternAccepts_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("kept");
        // The capital A and the underscore go, the small letters and digits stay. The e-mail row
        // further down shows that capitals are accepted there.
        QTest::newRow("sign-in user name") << "LoginPage"
                                           << "usernameField"
                                           << "Alice_01"
                                           << "lice01";
        // The input has 54 characters. Without "-" and "+" 52 are left, and the field stops at 50:
        // "ab" and 48 times c.
        QTest::newRow("registration user name: - + and a 51st")
            << "RegisterPage"
            << "usernameField"
            << "a-b+" + QString(50, u'c') << "ab" + QString(48, u'c');
        QTest::newRow("e-mail: @ and . stay") << "RegisterPage"
                                              << "emailField"
                                              << "Jo_e-x+y@Mail.test"
                                              << "Joexy@Mail.test";
        // The letter is dropped first and does not count towards the length: 1234567 remains, and
        // the field holds six, so the 7 is lost.
        QTest::newRow("code: a 7th digit") << "RegisterPage"
                                           << "codeField"
                                           << "12a34567"
                                           << "123456";
        QTest::newRow("reset user name") << "ForgetPasswordPage"
                                         << "usernameField"
                                         << "Bob.99"
                                         << "ob99";
        QTest::newRow("password: anything") << "LoginPage"
                                            << "passwordField"
                                            << "Ä b_+"
                                            << "Ä b_+";
    }

    // Runs every row twice, typed and then pasted, since a paste brings the whole text at once and
    // must end in the same result.
    void fieldsKeepOnlyWhatTheirPatternAccepts()
    {
        QFETCH(QString, page);
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(QString, kept);
        open(page);
        m_ui.type(field, input);
        QCOMPARE(m_ui.textOf(field), kept);

        // Emptied directly, so that the pasted text is not added to the typed one. The click after
        // it gives the field the focus, which is where the paste keys go.
        m_ui.shown(field)->setProperty("text", QString());
        QGuiApplication::clipboard()->setText(input);
        m_ui.click(field);
        QTest::keySequence(m_window, QKeySequence::Paste);
        QCOMPARE(m_ui.textOf(field), kept);
    }

    // fieldsAndTexts holds pairs of field name and text; fields not named stay empty. The rows fix
    // the order of the checks: with both sign-in fields empty the notice is about the user name,
    // and on sign-up the repeated password comes before the e-mail and the e-mail before the code.
    void formsStopAtTheFirstFailingCheck_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("fieldsAndTexts");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("notice");
        QTest::newRow("sign-in, both empty") << "LoginPage" << QStringList{} << "loginButton"
                                             << "Username";
        QTest::newRow("sign-in, no password") << "LoginPage" << QStringList{"usernameField", "bob"} << "loginButton"
                                              << "Password";
        // An empty repeat counts as a different password, so it gets the same notice as two texts
        // that do not match.
        QTest::newRow("sign-up, repeat empty")
            << "RegisterPage" << QStringList{"usernameField", "bob", "passwordField", "pw"} << "signUpButton"
            << "The second password is different from first password!";
        QTest::newRow("sign-up, no e-mail")
            << "RegisterPage" << QStringList{"usernameField", "bob", "passwordField", "pw", "retypeField", "pw"}
            << "signUpButton"
            << "Email";
        QTest::newRow("sign-up, no code")
            << "RegisterPage"
            << QStringList{"usernameField", "bob", "passwordField", "pw", "retypeField", "pw", "emailField", "b@x.test"}
            << "signUpButton"
            << "Code";
        // Asking for a code checks just what that request needs: the e-mail on registration, the
        // user name on a reset. The other fields may still be empty.
        QTest::newRow("registration code, no e-mail") << "RegisterPage" << QStringList{} << "sendCodeButton"
                                                      << "Email";
        QTest::newRow("reset code, no user name") << "ForgetPasswordPage" << QStringList{} << "sendCodeButton"
                                                  << "Username";
        QTest::newRow("reset, passwords differ")
            << "ForgetPasswordPage" << QStringList{"usernameField", "bob", "passwordField", "a", "retypeField", "b"}
            << "resetButton"
            << "The second password is different from first password!";
    }

    void formsStopAtTheFirstFailingCheck()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, fieldsAndTexts);
        QFETCH(QString, button);
        QFETCH(QString, notice);
        open(page);
        // The condition i + 1 < size makes an empty list do nothing and keeps the second index in
        // range.
        for (qsizetype i = 0; i + 1 < fieldsAndTexts.size(); i += 2)
            m_ui.type(fieldsAndTexts[i], fieldsAndTexts[i + 1]);
        const qsizetype requestsBefore = m_service.server().requests().size();
        m_ui.click(button);
        QTRY_COMPARE(m_notices, QStringList{notice});
        QCOMPARE(m_service.server().requests().size(), requestsBefore);  // nothing was sent
    }

    // Enter, as on the sign-in page: each field's Enter moves to the next one, and the last
    // one's sends the form, once, however often it is pressed while that runs.
    void enterMovesToTheNextFieldAndSendsOnTheLast_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("fieldsAndTexts");
        QTest::addColumn<QString>("path");
        // The pairs stand in the order in which Enter walks through the fields. No code has been
        // mailed at this point, so 123456 is refused; in the reset row this also leaves alice's
        // password as the later tests type it.
        QTest::newRow("registration") << "RegisterPage"
                                      << QStringList{"usernameField", "dave",  "passwordField", "pw d",
                                                     "retypeField",   "pw d",  "emailField",    "dave@mail.test",
                                                     "codeField",     "123456"}
                                      << "/sys/mail/register";
        QTest::newRow("password reset") << "ForgetPasswordPage"
                                        << QStringList{"usernameField", alice,    "passwordField", "new pw",
                                                       "retypeField",   "new pw", "codeField",     "123456"}
                                        << "/sys/user/resetPassword";
    }

    void enterMovesToTheNextFieldAndSendsOnTheLast()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, fieldsAndTexts);
        QFETCH(QString, path);
        open(page);
        const qsizetype mark = m_service.server().requests().size();
        // Just the first field is focused by the test; the others must get the focus from Enter,
        // or the typed text would land in the wrong field.
        QVERIFY(m_ui.focus(fieldsAndTexts.first()));
        for (qsizetype i = 0; i + 1 < fieldsAndTexts.size(); i += 2) {
            m_ui.typeKeys(fieldsAndTexts[i + 1]);
            // After the last pair there is no next field to wait for, so its Enter is left to the
            // lines after the loop. Registration has 10 entries: i runs 0, 2, 4, 6, 8, with four
            // moves and then the sending.
            if (i + 2 < fieldsAndTexts.size()) {
                QTest::keyClick(m_window, Qt::Key_Return);
                QTRY_VERIFY2(m_ui.item(fieldsAndTexts[i + 2])->hasActiveFocus(), qPrintable(fieldsAndTexts[i + 2]));
            }
        }
        QTest::keyClick(m_window, Qt::Key_Return);
        QTest::keyClick(m_window, Qt::Key_Enter);  // again, before the answer
        QTRY_COMPARE(m_notices.size(), 1);         // the service's answer
        // Counted once the notice is there, so the first request is finished. A second one would
        // mean that the form took the repeated Enter while it was busy.
        QCOMPARE(requestsTo(path, mark).size(), 1);
        // A refused form keeps what was typed, so the user can correct one field and send again.
        for (qsizetype i = 0; i + 1 < fieldsAndTexts.size(); i += 2)
            QCOMPARE(m_ui.textOf(fieldsAndTexts[i]), fieldsAndTexts[i + 1]);
    }

    void wrongPasswordShowsItsOwnText()
    {
        open(QStringLiteral("LoginPage"));
        QVERIFY(m_ui.snapshot(QStringLiteral("login")));
        m_ui.type(QStringLiteral("usernameField"), alice);
        m_ui.type(QStringLiteral("passwordField"), QStringLiteral("not-it"));
        m_ui.click(QStringLiteral("loginButton"));
        // The notice says that the user name or password is wrong. It is in Chinese although the
        // window runs in en_US.
        QTRY_COMPARE(m_notices, QStringList{QStringLiteral("用户名或密码错误")});
        QCOMPARE(PageStack::instance()->top(), QStringLiteral("LoginPage"));
        QCOMPARE(m_ui.textOf(QStringLiteral("passwordField")), QStringLiteral("not-it"));  // fields are kept

        // The eye shows the password and hides it again; the text stays as typed.
        constexpr int normalEcho = 0;  // TextInput.Normal and TextInput.Password
        // The property is read as a plain number, so the enum values are written out here.
        constexpr int passwordEcho = 2;
        QQuickItem *password = m_ui.shown(QStringLiteral("passwordField"));
        QCOMPARE(password->property("echoMode").toInt(), passwordEcho);
        // displayText is what the field draws, masked or not, while text is the real content. Both
        // are checked, because the echo mode alone does not show what can be read on the screen.
        QVERIFY(password->property("displayText").toString() != QStringLiteral("not-it"));
        m_ui.click(QStringLiteral("eyeButton"));
        QTRY_COMPARE(password->property("echoMode").toInt(), normalEcho);
        QCOMPARE(password->property("displayText").toString(), QStringLiteral("not-it"));
        m_ui.click(QStringLiteral("eyeButton"));
        QTRY_COMPARE(password->property("echoMode").toInt(), passwordEcho);
        QCOMPARE(m_ui.textOf(QStringLiteral("passwordField")), QStringLiteral("not-it"));
    }

    // Two rounds of the same sign-in. In the first the name and password are enough; in the second
    // the session of the first is still open at the service, and a mailed code is needed as well.
    void signInThenSecondDeviceWithTheMailedCode()
    {
        open(QStringLiteral("LoginPage"));
        m_ui.type(QStringLiteral("usernameField"), alice);
        m_ui.type(QStringLiteral("passwordField"), alicePassword);
        m_ui.click(QStringLiteral("loginButton"));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
        QTRY_COMPARE(m_ui.textOf(QStringLiteral("userName")), QStringLiteral("用户名:alice"));
        QVERIFY(m_ui.snapshot(QStringLiteral("settings-signed-in")));
        QVERIFY(!home()->token().isEmpty());
        // Both copies of the token must agree: home() works with one, and the stored one is there
        // for the next start.
        QCOMPARE(store()->readText(PrefKey::token), home()->token());

        // The session is alive elsewhere: the service asks for a code it e-mails.
        forgetTheSessionHere();
        open(QStringLiteral("LoginPage"));
        // Taken before the second sign-in, so the checks below see that round alone.
        const qsizetype mark = m_service.server().requests().size();
        m_ui.type(QStringLiteral("usernameField"), alice);
        m_ui.type(QStringLiteral("passwordField"), alicePassword);
        m_ui.click(QStringLiteral("loginButton"));
        QTRY_VERIFY(m_ui.shown(QStringLiteral("codeField")));
        QVERIFY(m_ui.shown(QStringLiteral("codeExplanation")));
        QVERIFY(m_notices.isEmpty());  // the service's own text is not shown
        QVERIFY(m_ui.snapshot(QStringLiteral("login-code")));
        // The page asks for the mail by itself, once, when the service wants a code. The request
        // carries the user name, as the sign-in page knows no e-mail address.
        const auto codeRequests = requestsTo(QStringLiteral("/verification/mail/sendCodeByUserName"), mark);
        QCOMPARE(codeRequests.size(), 1);
        QCOMPARE(codeRequests.first().url.query(), QStringLiteral("username=alice"));

        m_ui.click(QStringLiteral("loginButton"));  // no code yet
        QTRY_COMPARE(m_notices, QStringList{QStringLiteral("Code")});
        m_ui.type(QStringLiteral("codeField"), m_codes.value(aliceMail));
        m_ui.click(QStringLiteral("loginButton"));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
        // The marked range also holds the first attempt without a code, so last() picks the one
        // that succeeded. The code travels in the vcode header, not in the URL.
        QCOMPARE(requestsTo(QStringLiteral("/token/login"), mark).last().header("vcode"),
                 m_codes.value(aliceMail).toUtf8());
        QTRY_COMPARE(m_ui.textOf(QStringLiteral("userName")), QStringLiteral("用户名:alice"));
    }

    // Follows the button's label through a whole countdown. It takes 61 seconds, not 60: one to
    // "59s", 59 more to "0s", and one more until "Send" is back and the button is enabled.
    void registrationCountsDownThenRegisters()
    {
        open(QStringLiteral("RegisterPage"));
        m_ui.type(QStringLiteral("emailField"), QStringLiteral("bob@mail.test"));
        m_ui.click(QStringLiteral("sendCodeButton"));
        // This waits for the service's answer, which starts the countdown. After Ticker::advance
        // the label is compared at once, without waiting.
        QTRY_COMPARE(m_ui.textOf(QStringLiteral("sendCodeButton")), QStringLiteral("60s"));
        QCOMPARE(m_notices, QStringList{QStringLiteral("We've sent an code to your email")});
        QVERIFY(!m_ui.shown(QStringLiteral("sendCodeButton"))->isEnabled());
        Ticker::advance(1s);
        QCOMPARE(m_ui.textOf(QStringLiteral("sendCodeButton")), QStringLiteral("59s"));
        QVERIFY(m_ui.snapshot(QStringLiteral("register-countdown")));
        Ticker::advance(59s);
        QCOMPARE(m_ui.textOf(QStringLiteral("sendCodeButton")), QStringLiteral("0s"));
        Ticker::advance(1s);
        QCOMPARE(m_ui.textOf(QStringLiteral("sendCodeButton")), QStringLiteral("Send"));
        QVERIFY(m_ui.shown(QStringLiteral("sendCodeButton"))->isEnabled());

        const qsizetype mark = m_service.server().requests().size();
        m_ui.type(QStringLiteral("usernameField"), QStringLiteral("bob"));
        m_ui.type(QStringLiteral("passwordField"), QStringLiteral("pw b&c"));
        m_ui.type(QStringLiteral("retypeField"), QStringLiteral("pw b&c"));
        m_ui.type(QStringLiteral("codeField"), m_codes.value(QStringLiteral("bob@mail.test")));
        // Drops the notice about the mailed code, so the list below holds just the answer to the
        // registration.
        m_notices.clear();
        m_ui.click(QStringLiteral("signUpButton"));
        QTRY_COMPARE(m_notices, QStringList{QStringLiteral("Register Success!")});
        QCOMPARE(PageStack::instance()->top(), QStringLiteral("RegisterPage"));  // the page stays
        const RecordedRequest sent = requestsTo(QStringLiteral("/sys/mail/register"), mark).first();
        // Compared in encoded form, because the password is chosen to need it: "pw b&c" becomes
        // pw+b%26c. An unescaped & would end the password at "pw b" and start another parameter.
        QCOMPARE(sent.url.query(QUrl::FullyEncoded),
                 "username=bob&password=pw+b%26c&email=bob%40mail.test&captcha=" + m_codes.value("bob@mail.test"));
        QVERIFY(sent.body.isEmpty());
        QVERIFY(m_service.storedAccount(QStringLiteral("bob")));

        // open() put this page straight on HomePage, so that is what the link uncovers.
        m_ui.click(QStringLiteral("loginLink"));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
    }

    void closingThePageStopsTheCountdown()
    {
        open(QStringLiteral("RegisterPage"));
        m_ui.type(QStringLiteral("emailField"), QStringLiteral("carol@mail.test"));
        m_ui.click(QStringLiteral("sendCodeButton"));
        QTRY_COMPARE(m_ui.textOf(QStringLiteral("sendCodeButton")), QStringLiteral("60s"));
        // A QPointer turns null when the object is deleted, so the test can watch the page's logic
        // go without keeping it alive.
        QPointer<RegisterLogic> logic = ControllerRegistry::instance()->find<RegisterLogic>();
        QVERIFY(logic && logic->isCountingDown());
        QVERIFY(PageStack::instance()->close(QStringLiteral("RegisterPage")));
        // Right after the close the logic may be deleted already or still waiting for the event
        // loop; in either case it must not be counting. The next line waits for the deletion
        // itself.
        QVERIFY(!logic || !logic->isCountingDown());
        QTRY_VERIFY(logic.isNull());
        Ticker::advance(61s);  // nothing is left to tick
    }

    // Uses the bob registered earlier. Only his user name is entered, and the service finds the
    // address to mail to.
    void resetSendsItsValuesInTheQuery()
    {
        open(QStringLiteral("ForgetPasswordPage"));
        m_ui.type(QStringLiteral("usernameField"), QStringLiteral("bob"));
        m_ui.click(QStringLiteral("sendCodeButton"));
        // Waiting for the countdown also ensures that the new code has replaced the one from the
        // registration in m_codes.
        QTRY_COMPARE(m_ui.textOf(QStringLiteral("sendCodeButton")), QStringLiteral("60s"));
        const qsizetype mark = m_service.server().requests().size();
        m_ui.type(QStringLiteral("passwordField"), QStringLiteral("new pw"));
        m_ui.type(QStringLiteral("retypeField"), QStringLiteral("new pw"));
        m_ui.type(QStringLiteral("codeField"), m_codes.value(QStringLiteral("bob@mail.test")));
        m_notices.clear();
        m_ui.click(QStringLiteral("resetButton"));
        QTRY_COMPARE(m_notices, QStringList{QStringLiteral("Password Reset Success")});
        QVERIFY(m_ui.snapshot(QStringLiteral("reset-filled")));
        const RecordedRequest sent = requestsTo(QStringLiteral("/sys/user/resetPassword"), mark).first();
        QCOMPARE(sent.url.query(QUrl::FullyEncoded),
                 "username=bob&newPassword=new+pw&captcha=" + m_codes.value("bob@mail.test"));
        QVERIFY(sent.body.isEmpty());
        // Runs out the countdown this test started: 60 steps down to "0s" and one to end it.
        Ticker::advance(61s);
    }

    // An answer that the token has expired ends the session; getting no answer does not, so a user
    // who starts the program offline stays signed in. The notices say that the sign-in has expired
    // and that the network is not connected.
    void theStartUpCheckKeepsOrEndsTheSession_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("expired token") << true << "登陆已过期,请重新登陆账号" << false;
        QTest::newRow("no network") << false << "网络未连接" << true;
    }

    void theStartUpCheckKeepsOrEndsTheSession()
    {
        QFETCH(bool, online);
        QFETCH(QString, notice);
        QFETCH(bool, signedIn);
        open(QStringLiteral("HomePage"));
        // The token goes into both places, as after a real sign-in, so the checks below can tell
        // whether both were cleared or both kept.
        store()->writeText(PrefKey::token, QStringLiteral("a-token-the-service-does-not-know"));
        home()->setToken(QStringLiteral("a-token-the-service-does-not-know"));
        m_online = online;
        // Blocks until the check has finished, so m_online can be set back right after it. That
        // happens before the comparisons, so a failing one does not leave the later tests offline.
        QCoro::waitFor(home()->getInfo());
        m_online = true;
        QTRY_COMPARE(m_notices, QStringList{notice});
        QCOMPARE(home()->token().isEmpty(), !signedIn);
        QCOMPARE(store()->readText(PrefKey::token).isEmpty(), !signedIn);
        QTRY_VERIFY(m_ui.shown(signedIn ? QStringLiteral("signOutButton") : QStringLiteral("signInLink")));
    }

    // Signing out has to work on this side even if the service rejects the token: the token goes
    // from home() and from the store, and no notice appears, unlike in the start-up check.
    void signOutEndsTheSessionEvenWhenItHadExpired()
    {
        open(QStringLiteral("HomePage"));
        store()->writeText(PrefKey::token, QStringLiteral("expired-elsewhere"));
        // The name on the page comes from the store here; no account called carol was added to the
        // service.
        store()->writeText(PrefKey::username, QStringLiteral("carol"));
        home()->setToken(QStringLiteral("expired-elsewhere"));
        QTRY_COMPARE(m_ui.textOf(QStringLiteral("userName")), QStringLiteral("用户名:carol"));
        m_ui.click(QStringLiteral("signOutButton"));  // the service answers 401
        QTRY_COMPARE(home()->token(), QString());
        QCOMPARE(store()->readText(PrefKey::token), QString());
        QVERIFY(m_notices.isEmpty());
        QVERIFY(m_ui.shown(QStringLiteral("signInLink")));
        // Signed out, the page shows no user name, whatever the store still keeps.
        QVERIFY(!m_ui.item(QStringLiteral("userName"))->isVisible());
    }

    // Covers the gap between receiving a token and having it confirmed. The sign-in succeeds and
    // the token is stored, but the check after it fails, so home() gets no token and the sign-in
    // page stays open.
    void aSignInWhoseCheckAnswersExpiredKeepsThePage()
    {
        // Sessions that end at once: the check right after the sign-in answers 401.
        AccountService shortLived({.tokenLifetime = 0s, .passwordIterations = 1000});
        QCOMPARE(shortLived.addAccount(QStringLiteral("dave"), QStringLiteral("dave-password"),
                                       QStringLiteral("d@mail.test")),
                 QString());
        AppSettings::instance().set(AppSettings::Key::AccountHost, shortLived.authority());
        // Starts from the current client's settings, so the CA file, the connectivity check and
        // the logging stay the same. The interceptor list is replaced, not extended, since the old
        // entry is bound to the other service.
        HttpClientConfig config = HttpClient::instance()->config();
        config.baseUrl = shortLived.origin() + u'/';
        config.interceptors = {std::make_shared<CustomInterceptor>(shortLived.authority())};
        // Local to this test and declared after shortLived, so the client is destroyed before the
        // service it talks to.
        auto client = std::make_unique<HttpClient>(std::move(config));
        HttpClient *previous = HttpClient::instance();
        HttpClient::setInstance(client.get());

        open(QStringLiteral("LoginPage"));
        m_ui.type(QStringLiteral("usernameField"), QStringLiteral("dave"));
        m_ui.type(QStringLiteral("passwordField"), QStringLiteral("dave-password"));
        m_ui.click(QStringLiteral("loginButton"));
        QTRY_COMPARE(m_notices, QStringList{QStringLiteral("登陆已过期,请重新登陆账号")});
        QCOMPARE(PageStack::instance()->top(), QStringLiteral("LoginPage"));
        QVERIFY(!store()->readText(PrefKey::token).isEmpty());  // stored, not confirmed
        QCOMPARE(home()->token(), QString());

        // The shared instance has to point to the long-lived client again before the local one
        // goes out of scope. The account host goes back with it, so the next test talks to
        // m_service.
        HttpClient::setInstance(previous);
        AppSettings::instance().set(AppSettings::Key::AccountHost, m_service.authority());
        open(QStringLiteral("HomePage"));
    }

    // Last, after sign-ins, codes and sign-outs: nothing secret lies in the clear in the
    // program's files or its debug log.
    void noCredentialIsLeftInTheClear()
    {
        open(QStringLiteral("LoginPage"));
        m_ui.type(QStringLiteral("usernameField"), alice);
        m_ui.type(QStringLiteral("passwordField"), alicePassword);
        // With the old codes gone, a code under alice's address can only come from this sign-in.
        // One is likely to be needed: theStartUpCheckKeepsOrEndsTheSession overwrote her token
        // without signing her out at the service.
        m_codes.clear();
        m_ui.click(QStringLiteral("loginButton"));
        // Straight in, or through the code when an earlier session is still alive.
        QTRY_VERIFY(PageStack::instance()->top() == u"HomePage" || !m_codes.value(aliceMail).isEmpty());
        if (PageStack::instance()->top() != u"HomePage") {
            m_ui.type(QStringLiteral("codeField"), m_codes.value(aliceMail));
            m_ui.click(QStringLiteral("loginButton"));
            QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
        }
        // Read while signed in, since signing out empties it and the search below needs the value.
        const QString token = home()->token();
        QVERIFY(!token.isEmpty());
        QTRY_COMPARE(store()->readText(PrefKey::token), token);
        const QString code = m_codes.value(aliceMail);
        m_ui.click(QStringLiteral("signOutButton"));
        QTRY_COMPARE(home()->token(), QString());

        QStringList secrets{alicePassword, token};
        // Without a code the value is empty, and an empty text is contained in every file, so the
        // search would fail on the first one it reads.
        if (!code.isEmpty())
            secrets << code;
        // Hidden entries are included because settings and data usually lie in dot folders such as
        // .config.
        QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int read = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Counts the files really read. A file that cannot be opened is passed over, so
            // without this count a run that read nothing would look like a success.
            ++read;
            const QByteArray bytes = file.readAll();
            for (const QString &secret : secrets)
                QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
        QVERIFY(read > 0);
        // Shows that the sign-in did reach the log; the search for secrets would say little about
        // a log that was empty.
        QVERIFY(debugLogText().contains(QStringLiteral("/token/login")));  // the log was written
    }
};

// The class is declared in this source file, so its generated moc code is included below.
QTEST_MAIN(TestAccountPages)
#include "tst_account_pages.moc"
