// The whole product in one journey, as a new user meets it: the real window against the
// whole local stand-in stack (tunnel service and WireGuard peer, mirrors, account service,
// mailbox, geolocation), every step done with clicks and keys and waiting for what the
// user would see.
//
// The test process is the machine: it makes the client's network namespace, starts the
// stack and the tunnel service there, and then starts the program twice, as a user would,
// each run a process of its own (this executable with --run first|again): the first run
// walks from the first start to the chat, the second checks what a restart keeps, ends
// the session and connects to an own server (the peer's configuration file, no account). Last, the home folder and the
// debug log are searched for secrets.
#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "account_service.h"
#include "app_engine.h"
#include "controller_registry.h"
#include "home_logic.h"
#include "http_client_setup.h"
#include "messages.h"
#include "page_stack.h"
#include "privileges.h"
#include "program_window.h"
#include "snackbar_util.h"
#include "standin_stack.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "tunnel_rig.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
const QString userName = QStringLiteral("walker7");
const QString password = QStringLiteral("a long walk, 2 ways");
const QString keyRemark = QStringLiteral("journey key");
const QString message = QStringLiteral("See you at the north gate 🌙");
const QString tunnelAddress = QStringLiteral("10.77.200.2");
const QString placeholder = QStringLiteral("--");

// What one run tells the next and the final check: KEY=value lines in JOURNEY_NOTES.
void note(const QString &key, const QString &value)
{
    QFile file(qEnvironmentVariable("JOURNEY_NOTES"));
    if (file.open(QIODevice::Append))
        file.write((key + u'=' + value + u'\n').toUtf8());
}

QHash<QString, QString> notes()
{
    QHash<QString, QString> values;
    QFile file(qEnvironmentVariable("JOURNEY_NOTES"));
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.contains('='))
                values.insert(QString::fromUtf8(line.left(line.indexOf('='))),
                              QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
    return values;
}

}  // namespace

// One start of the program: the window as main makes it, and a driver that keeps a
// picture of the window when a step fails and skips the steps after it.
class ProgramRun : public QObject
{
    Q_OBJECT

protected:
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_ui;
    bool m_failed = false;

    void startProgram()
    {
        configureHttpClient(this);
        prepareLookAndLanguage();
        NoticeQueue::instance()->setDurations(1, 50);  // notices come and go without covering the bar for long
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_ui.setWindow(m_window);
        QTRY_VERIFY(home());
    }

    void openTab(int index)
    {
        QVERIFY(m_ui.backTo(QStringLiteral("HomePage")));
        QVERIFY(m_ui.click(QStringLiteral("tab%1").arg(index)));
        QTRY_COMPARE(home()->tabIndex(), index);
    }

    void openTool(const QString &card, const QString &page)
    {
        openTab(1);
        QVERIFY(m_ui.click(card));
        QVERIFY2(m_ui.waitForPage(page), qPrintable(PageStack::instance()->top()));
    }

    QString stageShown() { return m_ui.textOf(QStringLiteral("statusText")); }

protected slots:
    void init()
    {
        if (m_failed)
            QSKIP("an earlier step failed");
    }

    void cleanup()
    {
        if (!QTest::currentTestFailed())
            return;
        m_failed = true;
        const QString picture = QDir::current().filePath(
            QStringLiteral("journey-%1.png").arg(QString::fromLatin1(QTest::currentTestFunction())));
        if (m_window && m_ui.keepPicture(picture))
            qWarning("the window at the failed step: %s", qPrintable(picture));
    }
};

class FirstRun : public ProgramRun
{
    Q_OBJECT

    QString m_mailAddress;
    QString m_code;
    QString m_directAddress;

private slots:
    void initTestCase() { startProgram(); }

    void step1_firstStartFetchesTheConfigurationAndShowsNoServer()
    {
        // Three mirrors fail (refused, status 500, no document); the fourth serves it.
        QTRY_VERIFY_WITH_TIMEOUT(!PreferenceStore::instance()->readText(PrefKey::configKey).isEmpty(), 60000);
        QCOMPARE(home()->currentNode(), QString());
        QQuickItem *serverRow = m_ui.shown(QStringLiteral("currentServer"));
        QVERIFY(serverRow);
        const QString shownServer = findQuickItem(serverRow, QStringLiteral("label"))->property("text").toString();
        QVERIFY2(!shownServer.contains(QRegularExpression(QStringLiteral("\\d"))), qPrintable(shownServer));
    }

    void step2_theMailboxMakesAnAddressToCopy()
    {
        openTool(QStringLiteral("tempMailCard"), QStringLiteral("TempMailPage"));
        QVERIFY(m_ui.click(QStringLiteral("startButton")));  // the address shows while receiving
        m_mailAddress = m_ui.waitForText(QStringLiteral("addressText"), [](const QString &text) {
            return QRegularExpression(QStringLiteral("^[a-z0-9]{12}@[a-z0-9.-]+$")).match(text).hasMatch();
        });
        QVERIFY2(m_mailAddress.contains(u'@'), qPrintable(m_mailAddress));
        QVERIFY(m_ui.click(QStringLiteral("copyButton")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), m_mailAddress);
        QVERIFY(m_ui.click(QStringLiteral("stopButton")));
    }

    void step3_registerWithTheMailedCodeAndSignIn()
    {
        openTab(2);
        QVERIFY(m_ui.click(QStringLiteral("signInLink")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("LoginPage")));
        QVERIFY(m_ui.click(QStringLiteral("registerLink")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("RegisterPage")));
        m_ui.paste(QStringLiteral("emailField"));
        QCOMPARE(m_ui.textOf(QStringLiteral("emailField")), m_mailAddress);
        QVERIFY(m_ui.click(QStringLiteral("sendCodeButton")));
        QCOMPARE(m_ui.waitForText(QStringLiteral("sendCodeButton"), [](const QString &t) { return t.endsWith(u's'); }),
                 QStringLiteral("60s"));

        // The code arrives in the mailbox.
        openTool(QStringLiteral("tempMailCard"), QStringLiteral("TempMailPage"));
        QVERIFY(m_ui.click(QStringLiteral("startButton")));
        QVERIFY(!m_ui.waitForText(
                         QStringLiteral("messageSubject0"), [](const QString &t) { return !t.isEmpty(); }, 20000)
                     .isEmpty());
        int codeMail = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int i = 0; m_ui.item(QStringLiteral("messageSubject%1").arg(i)); ++i)
                    if (m_ui.item(QStringLiteral("messageSubject%1").arg(i))
                            ->property("text")
                            .toString()
                            .contains(QStringLiteral("registration code")))
                        return (codeMail = i) >= 0;
                return false;
            }(),
            20000);
        QVERIFY(m_ui.click(QStringLiteral("openMessage%1").arg(codeMail)));
        QVERIFY(m_ui.waitForPage(QStringLiteral("MailDetailPage")));
        const QString body = m_ui.waitForText(QStringLiteral("mailBody"),
                                              [](const QString &t) { return !AccountService::codeIn(t).isEmpty(); });
        m_code = AccountService::codeIn(body);
        QVERIFY2(!m_code.isEmpty(), qPrintable(body));
        note(QStringLiteral("code"), m_code);
        QVERIFY(m_ui.backTo(QStringLiteral("TempMailPage")));

        // Back to the form with the code.
        openTab(2);
        QVERIFY(m_ui.click(QStringLiteral("signInLink")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("LoginPage")));
        QVERIFY(m_ui.click(QStringLiteral("registerLink")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("RegisterPage")));
        m_ui.type(QStringLiteral("usernameField"), userName);
        m_ui.type(QStringLiteral("passwordField"), password);
        m_ui.type(QStringLiteral("retypeField"), password);
        m_ui.paste(QStringLiteral("emailField"));
        m_ui.type(QStringLiteral("codeField"), m_code);
        QVERIFY(m_ui.click(QStringLiteral("signUpButton")));
        QTRY_VERIFY_WITH_TIMEOUT(NoticeQueue::instance()->text() == QStringLiteral("Register Success!"), 10000);
        QVERIFY(m_ui.click(QStringLiteral("loginLink")));  // back to the sign-in page it came from
        QVERIFY(m_ui.waitForPage(QStringLiteral("LoginPage")));
        m_ui.type(QStringLiteral("usernameField"), userName);
        m_ui.type(QStringLiteral("passwordField"), password);
        QVERIFY(m_ui.click(QStringLiteral("loginButton")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("HomePage"), 10000));
        QVERIFY(m_ui.waitForText(QStringLiteral("userName"), [](const QString &t) { return t.endsWith(userName); })
                    .endsWith(userName));
        note(QStringLiteral("token"), home()->token());
    }

    void step4_chooseAProbedServerAndConnect()
    {
        // Where this machine is seen before the tunnel, for step 5.
        openTool(QStringLiteral("ipLocationCard"), QStringLiteral("MapPage"));
        m_directAddress = m_ui.waitForText(
            QStringLiteral("ipValue"), [](const QString &t) { return t != placeholder; }, 15000);
        QVERIFY(m_directAddress != placeholder);

        openTab(0);
        QVERIFY(m_ui.click(QStringLiteral("currentServer")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("ServerListPage")));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_ui.item(QStringLiteral("premiumServer6")) && m_ui.item(QStringLiteral("freeServer2")); },
            30000));  // ten servers, probed: seven premium, three free
        const QString chosen = m_ui.item(QStringLiteral("premiumServer1"))->property("entry").toString();
        QVERIFY(m_ui.click(QStringLiteral("premiumServer1")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("HomePage")));
        QTRY_COMPARE(home()->currentNode(), chosen);
        note(QStringLiteral("server"), chosen);

        QVERIFY(m_ui.click(QStringLiteral("connectButton")));
        QCOMPARE(m_ui.waitForText(
                     QStringLiteral("statusText"),
                     [](const QString &t) { return t == translated(QStringLiteral("connected")); }, 30000),
                 translated(QStringLiteral("connected")));

        // The live figures: a handshake seen, bytes both ways, and an up time that moves on.
        const auto someText = [](const QString &t) { return !t.isEmpty(); };
        const QString handshake = m_ui.waitForText(QStringLiteral("figureHandshakeValue"), someText, 10000);
        QVERIFY2(handshake.endsWith(QStringLiteral(" s ago")), qPrintable(handshake));
        const auto someBytes = [](const QString &t) { return !t.isEmpty() && t != QStringLiteral("0 bytes"); };
        QVERIFY(someBytes(m_ui.waitForText(QStringLiteral("figureReceivedValue"), someBytes)));
        QVERIFY(someBytes(m_ui.waitForText(QStringLiteral("figureSentValue"), someBytes)));
        const QString upTime = m_ui.waitForText(QStringLiteral("figureDurationValue"), someText);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+:\\d\\d:\\d\\d$")).match(upTime).hasMatch(),
                 qPrintable(upTime));
        QVERIFY(m_ui.waitForText(
                    QStringLiteral("figureDurationValue"), [&](const QString &t) { return t != upTime; }, 5000)
                != upTime);
    }

    void step5_theIpLocationShowsTheTunnel()
    {
        openTool(QStringLiteral("ipLocationCard"), QStringLiteral("MapPage"));
        QCOMPARE(m_ui.waitForText(
                     QStringLiteral("ipValue"), [](const QString &t) { return t == tunnelAddress; }, 15000),
                 tunnelAddress);
        QVERIFY(tunnelAddress != m_directAddress);
    }

    void step6_aKeyEncryptsAndDecryptsAMessage()
    {
        openTool(QStringLiteral("encryptChatCard"), QStringLiteral("EncryptKeyListPage"));
        QVERIFY(m_ui.click(QStringLiteral("createKeyButton")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("EncryptEditKeyPage")));
        m_ui.type(QStringLiteral("remarkField"), keyRemark);
        QVERIFY(m_ui.click(QStringLiteral("randomKeyButton")));
        const QString key = m_ui.waitForText(QStringLiteral("keyField"),
                                             [](const QString &t) { return t.size() == 16; });
        QCOMPARE(key.size(), 16);
        note(QStringLiteral("chatKey"), key);
        QVERIFY(m_ui.click(QStringLiteral("saveButton")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("EncryptKeyListPage")));
        QCOMPARE(m_ui.textOf(QStringLiteral("keyRemark0")), keyRemark);

        QVERIFY(m_ui.click(QStringLiteral("keyRemark0")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("EncryptPage")));
        m_ui.type(QStringLiteral("chatInput"), message);
        QVERIFY(m_ui.click(QStringLiteral("encryptButton")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("EncryptResultPage")));
        const QString cipher = m_ui.waitForText(QStringLiteral("resultText"),
                                                [](const QString &t) { return !t.isEmpty(); });
        QVERIFY(!cipher.isEmpty() && cipher != message);
        QVERIFY(m_ui.click(QStringLiteral("copyButton")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), cipher);
        QVERIFY(m_ui.backTo(QStringLiteral("EncryptPage")));

        QVERIFY(m_ui.click(QStringLiteral("pasteButton")));
        QTRY_COMPARE(m_ui.textOf(QStringLiteral("chatInput")), cipher);
        QVERIFY(m_ui.click(QStringLiteral("decryptButton")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("EncryptResultPage")));
        QCOMPARE(m_ui.waitForText(QStringLiteral("resultText"), [](const QString &t) { return t == message; }),
                 message);
        QVERIFY(m_ui.backTo(QStringLiteral("HomePage")));
    }
};

class SecondRun : public ProgramRun
{
    Q_OBJECT

private slots:
    void initTestCase() { startProgram(); }

    void step7_aRestartKeepsTheSessionTheKeysTheServerAndTheTunnel()
    {
        const auto earlier = notes();
        QCOMPARE(m_ui.waitForText(
                     QStringLiteral("statusText"),
                     [](const QString &t) { return t == translated(QStringLiteral("connected")); }, 15000),
                 translated(QStringLiteral("connected")));
        // The chosen server comes back with the configuration: the mirror walk runs again.
        QTRY_COMPARE_WITH_TIMEOUT(home()->currentNode(), earlier.value(QStringLiteral("server")), 150000);

        openTool(QStringLiteral("encryptChatCard"), QStringLiteral("EncryptKeyListPage"));
        QCOMPARE(m_ui.waitForText(QStringLiteral("keyRemark0"), [](const QString &t) { return !t.isEmpty(); }),
                 keyRemark);

        openTab(2);
        QVERIFY(m_ui.waitForText(QStringLiteral("userName"), [](const QString &t) { return t.endsWith(userName); })
                    .endsWith(userName));

        openTab(0);
        // The configuration that came back reconnects the tunnel once: the button
        // disconnects only once the page says connected again.
        QCOMPARE(m_ui.waitForText(
                     QStringLiteral("statusText"),
                     [](const QString &t) { return t == translated(QStringLiteral("connected")); }, 15000),
                 translated(QStringLiteral("connected")));
        QVERIFY(m_ui.click(QStringLiteral("connectButton")));
        QCOMPARE(m_ui.waitForText(
                     QStringLiteral("statusText"),
                     [](const QString &t) { return t == translated(QStringLiteral("disconnected")); }, 15000),
                 translated(QStringLiteral("disconnected")));

        openTab(2);
        QVERIFY(m_ui.click(QStringLiteral("signOutButton")));
        QVERIFY(m_ui.shown(QStringLiteral("signInLink")));
        QTRY_COMPARE(home()->token(), QString());
    }

    // Signed out, the user's own server still works: the stand-in peer's configuration file
    // dropped onto the window, chosen in "My servers", connected, seen from outside through
    // it, disconnected and deleted.
    void step8_anOwnServerNeedsNoAccount()
    {
        const QString file = qEnvironmentVariable("VELMORA_STANDIN_WG_CONFIG");
        QVERIFY(QFileInfo::exists(file));
        openTab(0);
        m_ui.dropFiles({QUrl::fromLocalFile(file)});
        QTRY_COMPARE(NoticeQueue::instance()->text(),
                     translated(QStringLiteral("own_server_added")).arg(QStringLiteral("wg-client")));
        // Choosing leaves the list with the back action, which closes a notice first.
        QTRY_VERIFY_WITH_TIMEOUT(!NoticeQueue::instance()->isOnScreen(), 10000);
        QVERIFY(m_ui.click(QStringLiteral("currentServer")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("ServerListPage")));
        QVERIFY(m_ui.click(QStringLiteral("ownServer0")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("HomePage")));
        QVERIFY(home()->currentNode().startsWith(QStringLiteral("own:")));
        QVERIFY(m_ui.click(QStringLiteral("connectButton")));
        QCOMPARE(m_ui.waitForText(
                     QStringLiteral("statusText"),
                     [](const QString &t) { return t == translated(QStringLiteral("connected")); }, 30000),
                 translated(QStringLiteral("connected")));

        openTool(QStringLiteral("ipLocationCard"), QStringLiteral("MapPage"));
        QCOMPARE(m_ui.waitForText(
                     QStringLiteral("ipValue"), [](const QString &t) { return t == tunnelAddress; }, 15000),
                 tunnelAddress);

        openTab(0);
        QVERIFY(m_ui.click(QStringLiteral("connectButton")));
        QCOMPARE(m_ui.waitForText(
                     QStringLiteral("statusText"),
                     [](const QString &t) { return t == translated(QStringLiteral("disconnected")); }, 15000),
                 translated(QStringLiteral("disconnected")));
        QVERIFY(m_ui.click(QStringLiteral("currentServer")));
        QVERIFY(m_ui.waitForPage(QStringLiteral("ServerListPage")));
        QVERIFY(m_ui.click(QStringLiteral("ownServer0Delete")));
        QVERIFY(m_ui.click(QStringLiteral("deleteOk")));
        QTRY_VERIFY(!m_ui.item(QStringLiteral("ownServer0")));
        QVERIFY(m_ui.backTo(QStringLiteral("HomePage")));
    }

    void cleanupTestCase()
    {
        // Quit as the window's close would: every store write on disk before the process ends.
        m_window->close();
    }
};

// The machine around the program: namespaces, the stand-in stack, the tunnel service.
class TestJourney : public QObject
{
    Q_OBJECT

    TunnelRig m_rig;  // the client namespace and the tunnel service in it
    StandinStack m_stack;
    int m_ownNetworkFd = -1;
    QTemporaryDir m_notes;
    bool m_firstRunPassed = false;

    bool run(const QString &which)
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), which});
        return program.waitForFinished(240000) && program.exitStatus() == QProcess::NormalExit
            && program.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        m_ownNetworkFd = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        VERIFY_NO_ERROR(m_rig.createClient(QStringLiteral("vt-journey")));
        VERIFY_NO_ERROR(m_stack.start({QStringLiteral("--client-netns"), m_rig.client().name()}));
        VERIFY_NO_ERROR(m_rig.startService({QStringLiteral("0")}));

        // The program's runs see the stack's settings, the service, and the client's network.
        for (auto it = m_stack.environment().cbegin(); it != m_stack.environment().cend(); ++it)
            qputenv(it.key().toUtf8(), it.value().toUtf8());
        qputenv("VELMORA_TUNNEL_SOCKET", m_rig.socketPath().toUtf8());
        qputenv("VELMORA_LOCALE", "en_US");
        const QByteArray libraries = qgetenv("LD_LIBRARY_PATH");
        qputenv("LD_LIBRARY_PATH", VELMORA_PROBE_DIR + (libraries.isEmpty() ? QByteArray() : ":" + libraries));
        qputenv("JOURNEY_NOTES", m_notes.filePath(QStringLiteral("notes")).toUtf8());
        const int client = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + m_rig.client().name()).constData(),
                                  O_RDONLY | O_CLOEXEC);
        QVERIFY(client >= 0 && ::setns(client, CLONE_NEWNET) == 0);
        ::close(client);
    }

    void cleanupTestCase()
    {
        if (m_ownNetworkFd >= 0)
            QVERIFY(::setns(m_ownNetworkFd, CLONE_NEWNET) == 0);  // the namespace's clean-up spares us
        m_rig.removeService();
    }

    void firstRun()
    {
        m_firstRunPassed = run(QStringLiteral("first"));
        QVERIFY2(m_firstRunPassed, "the first run failed: see its steps above");
    }

    void secondRun()
    {
        if (!m_firstRunPassed)
            QSKIP("the first run failed");
        QVERIFY2(run(QStringLiteral("again")), "the second run failed: see its steps above");
    }

    // No token, password, code, private key or chat key in the clear anywhere in the home
    // folder (preferences, the debug log and its rotated copy, caches).
    void nothingSecretInTheClear()
    {
        const auto written = notes();
        QFile config(m_stack.value(QStringLiteral("VELMORA_STANDIN_WG_CONFIG")));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QString privateKey
            = QString::fromUtf8(config.readAll()).section(QStringLiteral("PrivateKey = "), 1).section(u'\n', 0, 0);
        const QHash<QString, QString> secrets{{QStringLiteral("token"), written.value(QStringLiteral("token"))},
                                              {QStringLiteral("password"), password},
                                              {QStringLiteral("code"), written.value(QStringLiteral("code"))},
                                              {QStringLiteral("private key"), privateKey},
                                              {QStringLiteral("chat key"), written.value(QStringLiteral("chatKey"))}};
        for (const QString &secret : secrets)
            QVERIFY2(secret.size() >= 6, "a secret of the journey was not noted");
        int filesRead = 0;
        QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.fileName().contains(QStringLiteral("/keyrings/")) || !file.open(QIODevice::ReadOnly))
                continue;
            ++filesRead;
            const QByteArray content = file.readAll();
            for (auto secret = secrets.cbegin(); secret != secrets.cend(); ++secret)
                QVERIFY2(!content.contains(secret.value().toUtf8()),
                         qPrintable(QStringLiteral("the %1 in %2").arg(secret.key(), file.fileName())));
        }
        QVERIFY(filesRead >= 2);  // at least the preferences and the debug log
    }
};

int main(int argc, char *argv[])
{
    // A QApplication, as the program makes (its tray needs one); QtTest, built with the
    // widgets, also takes qApp for one when it clicks.
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype runAt = arguments.indexOf(QStringLiteral("--run"));
    if (runAt > 0 && runAt + 1 < arguments.size()) {
        setApplicationIdentity();
        std::unique_ptr<ProgramRun> run;
        if (arguments[runAt + 1] == u"first")
            run = std::make_unique<FirstRun>();
        else
            run = std::make_unique<SecondRun>();
        return QTest::qExec(run.get(), QStringList{arguments.first()});
    }
    TestJourney journey;
    return QTest::qExec(&journey, argc, argv);
}

#include "tst_journey.moc"
