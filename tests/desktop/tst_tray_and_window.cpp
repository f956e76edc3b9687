// The tray's menu and the window's visibility, on the program's real window against a
// scripted tunnel service: the tray drives the same operations as the VPN page, closing
// hides to the tray only when there is one, and nothing animates while the window is hidden.
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "program_window.h"
#include "stored_choice_setup.h"
#include "window_driver.h"

#include "app_locale.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "temp_mail_logic.h"
#include "test_http_client.h"
#include "ticker.h"
#include "tray_host.h"
#include "tray_model.h"
#include "window_activity.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
const QString chosenServer = QStringLiteral("192.0.2.7:443#3");
const QString configuration = QStringLiteral("[Interface]\nPrivateKey = x\n[Peer]\nEndpoint = 192.0.2.7:443");
}  // namespace

class TestTrayAndWindow : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;
    TrayModel *m_tray = nullptr;

    void setStage(const QString &code)
    {
        m_service.sendStage(code);
        QTRY_COMPARE(tunnelStageCode(home()->stage()), code);
    }

    // The ring pulses only while it runs; invisible means its animation is stopped too.
    bool ringRuns() { return m_driver.item(QStringLiteral("glowRing"))->isVisible(); }

private slots:
    void initTestCase()
    {
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_service.socketPath());
        // No mailbox answers here: its polls are refused at once.
        AppSettings::instance().set(AppSettings::Key::MailApi, QStringLiteral("https://127.0.0.1:1"));
        installTestHttpClient(this);
        AppLocale::instance()->install();
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        QTRY_VERIFY(home());
        QTRY_VERIFY(home()->version() != QString());  // the start-up sequence ran
        QTRY_COMPARE(m_service.requestsFor(QStringLiteral("initialize")).size(), 1);
        m_tray = new TrayModel(AppServices::current()->vpn(), m_window, this);
        PreferenceStore::instance()->writeText(PrefKey::currentNode, chosenServer);
        PreferenceStore::instance()->writeText(PrefKey::configKey, configuration);
        setStoredChoice(home()->vpn(), chosenServer);
    }

    void init()
    {
        setStage(QStringLiteral("disconnected"));
        WindowActivity::bringToFront(m_window);
        QTRY_VERIFY(WindowActivity::instance()->isVisible());
        m_service.requests.clear();
    }

    void trayStateFollowsTheTunnel_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<TrayModel::State>("state");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("toolTip");
        const QString off = QStringLiteral("Velmora VPN: VPN is disconnected");
        const QString busy = QStringLiteral("Velmora VPN: VPN is connecting");
        QTest::newRow("disconnected") << "disconnected" << TrayModel::State::disconnected << "tray_disconnected"
                                      << "Connect" << off;
        QTest::newRow("prepare") << "prepare" << TrayModel::State::connecting << "tray_connecting"
                                 << "Connect" << busy;
        QTest::newRow("connecting") << "connecting" << TrayModel::State::connecting << "tray_connecting"
                                    << "Connect" << busy;
        QTest::newRow("connected") << "connected" << TrayModel::State::connected << "tray_connected"
                                   << "Disconnect"
                                   << "Velmora VPN: VPN is connected";
        QTest::newRow("no connection") << "no_connection" << TrayModel::State::disconnected << "tray_disconnected"
                                       << "Connect" << off;
        QTest::newRow("denied") << "denied" << TrayModel::State::disconnected << "tray_disconnected"
                                << "Connect" << off;
    }

    void trayStateFollowsTheTunnel()
    {
        QFETCH(QString, stage);
        QFETCH(TrayModel::State, state);
        QFETCH(QString, icon);
        QFETCH(QString, action);
        QFETCH(QString, toolTip);
        m_service.sendStage(stage);
        QTRY_COMPARE(m_tray->state(), state);
        QVERIFY(m_tray->iconSource().endsWith(icon + QStringLiteral(".svg")));
        QVERIFY(QFile::exists(m_tray->iconSource()));
        QCOMPARE(m_tray->connectionActionText(), action);
        QCOMPARE(m_tray->toolTip(), toolTip);
    }

    // The tray's connect is the page's connect button: the same request with the chosen server.
    void trayConnectSendsWhatThePageSends()
    {
        QVERIFY(m_driver.click(QStringLiteral("connectDisc")));
        QTRY_COMPARE(m_service.requestsFor(QStringLiteral("start")).size(), 1);
        const QJsonObject fromPage = m_service.requestsFor(QStringLiteral("start")).first().arguments;
        m_service.requests.clear();

        m_tray->toggleConnection();
        QTRY_COMPARE(m_service.requestsFor(QStringLiteral("start")).size(), 1);
        const QJsonObject fromTray = m_service.requestsFor(QStringLiteral("start")).first().arguments;
        QCOMPARE(fromTray, fromPage);
        QCOMPARE(fromTray.value(QStringLiteral("serverAddress")).toString(), chosenServer);
        QVERIFY(m_service.requestsFor(QStringLiteral("stop")).isEmpty());
    }

    void trayDisconnectStopsTheTunnel()
    {
        setStage(QStringLiteral("connected"));
        QCOMPARE(m_tray->connectionActionText(), QStringLiteral("Disconnect"));
        m_tray->toggleConnection();
        QTRY_COMPARE(m_service.requestsFor(QStringLiteral("stop")).size(), 1);
        QVERIFY(m_service.requestsFor(QStringLiteral("start")).isEmpty());
    }

    void closingHidesToTheTrayOnlyWithATray_data()
    {
        QTest::addColumn<bool>("withTray");
        QTest::newRow("with a tray") << true;
        QTest::newRow("without a tray") << false;
    }

    void closingHidesToTheTrayOnlyWithATray()
    {
        QFETCH(bool, withTray);
        m_tray->setHidesOnClose(withTray);
        QCOMPARE(QGuiApplication::quitOnLastWindowClosed(), !withTray);
        // With a tray the close is turned into hiding; without one the window really closes,
        // and being the last window, that ends the program as it always did.
        QCOMPARE(m_window->close(), !withTray);
        QTRY_VERIFY(!m_window->isVisible());
        QTRY_VERIFY(!WindowActivity::instance()->isVisible());
        // The program keeps following the tunnel while hidden.
        setStage(QStringLiteral("connected"));
        QCOMPARE(m_tray->state(), TrayModel::State::connected);

        m_tray->showWindow();
        QTRY_VERIFY(m_window->isVisible());
        QTRY_VERIFY(WindowActivity::instance()->isVisible());
        m_tray->setHidesOnClose(false);
    }

    // Hidden, minimised or on another tab, the connected page's ring stops; back in
    // sight, it pulses again.
    void nothingAnimatesOutOfSight_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hidden to the tray") << "hide";
        QTest::newRow("minimised") << "minimise";
        QTest::newRow("another tab") << "tab";
    }

    void nothingAnimatesOutOfSight()
    {
        QFETCH(QString, how);
        home()->switchTab(0);
        setStage(QStringLiteral("connected"));
        QTRY_VERIFY(ringRuns());
        if (how == u"tab") {
            home()->switchTab(2);
            QTRY_VERIFY(!ringRuns());
            QVERIFY(WindowActivity::instance()->isVisible());
            home()->switchTab(0);
            QTRY_VERIFY(ringRuns());
            return;
        }
        if (how == u"minimise")
            m_window->showMinimized();
        else
            m_window->hide();
        QTRY_VERIFY(!WindowActivity::instance()->isVisible());
        QTRY_VERIFY(!ringRuns());
        m_tray->showWindow();
        QTRY_VERIFY(WindowActivity::instance()->isVisible());
        QCOMPARE(m_window->windowStates() & Qt::WindowMinimized, Qt::WindowStates());
        QTRY_VERIFY(ringRuns());
    }

    // Decided before the application object: only a run on a desktop can ever have a tray
    // (and so needs widgets); the platform comes from -platform or QT_QPA_PLATFORM.
    void aTrayIsPossibleOnlyOnADesktop_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("possible");
        QTest::newRow("X11") << "xcb" << QStringList{} << true;
        QTest::newRow("Wayland with options") << "wayland:foo" << QStringList{} << true;
        QTest::newRow("the default platform") << "" << QStringList{} << true;
        QTest::newRow("offscreen") << "offscreen" << QStringList{} << false;
        QTest::newRow("minimal by option") << "xcb" << QStringList{"-platform", "minimal"} << false;
        QTest::newRow("X11 by option") << "offscreen" << QStringList{"-platform", "xcb"} << true;
        QTest::newRow("a screenshot") << "xcb" << QStringList{"--screenshot", "a.png"} << false;
        QTest::newRow("a screenshot, one word") << "xcb" << QStringList{"--screenshot=a.png"} << false;
        QTest::newRow("minimal by long option") << "xcb" << QStringList{"--platform", "minimal"} << false;
    }
    void aTrayIsPossibleOnlyOnADesktop()
    {
        QFETCH(QString, environment);
        QFETCH(QStringList, arguments);
        QFETCH(bool, possible);
        const QByteArray before = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", environment.toUtf8());
        const bool answer = TrayHost::possible(QStringList{QStringLiteral("velmora-vpn")} + arguments);
        qputenv("QT_QPA_PLATFORM", before);
        QCOMPARE(answer, possible);
    }

    // The mailbox's poll clock (the one periodic timer of the program) stands still out of
    // sight; in sight again a poll goes out at once, its bar full until the answer.
    void theMailboxClockPausesWhileHidden()
    {
        Ticker::useManualClock(true);
        TempMailLogic mailbox(nullptr);
        mailbox.startListen();
        QVERIFY(mailbox.isTicking());
        Ticker::advance(std::chrono::milliseconds(1000));
        const double before = mailbox.pollProgress();
        QVERIFY(before > 0.1);

        m_window->hide();
        QTRY_VERIFY(!WindowActivity::instance()->isVisible());
        QVERIFY(!mailbox.isTicking());
        Ticker::advance(std::chrono::milliseconds(10000));
        QCOMPARE(mailbox.pollProgress(), before);

        m_tray->showWindow();
        QTRY_VERIFY(WindowActivity::instance()->isVisible());
        QCOMPARE(mailbox.pollProgress(), 1.0);
        // Refused: the next five seconds begin.
        QTRY_VERIFY(mailbox.isTicking());
        QCOMPARE(mailbox.pollProgress(), 0.0);
        mailbox.stopListen();
        Ticker::useManualClock(false);
    }
};

QTEST_MAIN(TestTrayAndWindow)
#include "tst_tray_and_window.moc"
