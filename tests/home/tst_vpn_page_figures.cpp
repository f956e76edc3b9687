// The VPN page's live figures: what the tunnel service reports, shown and refreshed once
// a second while connected and in sight, and nothing asked while out of sight. The
// service is a scripted one on the program's socket; the clock is the test's.
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QtTest>

#include "base/app_settings.h"
#include "controller_registry.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "page_stack.h"
#include "program_window.h"
#include "stored_choice_setup.h"
#include "ticker.h"
#include "window_activity.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace std::chrono_literals;

class TestVpnPageFigures : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

    qsizetype statusAsked() const { return m_service.requestsFor(QStringLiteral("status")).size(); }
    // What the user reads in a figure's value (or its detail line), empty while hidden.
    QString shown(const QString &name) const
    {
        QQuickItem *card = m_driver.item(QStringLiteral("connectionFigures"));
        QQuickItem *text = m_driver.item(name);
        return card && card->isVisible() && text && text->isVisible() ? text->property("text").toString() : QString();
    }
    void report(qint64 upMs, qint64 rx, qint64 tx, qint64 handshakeAgeSec)
    {
        m_service.status = {{"upMs", upMs}, {"rxBytes", rx}, {"txBytes", tx}, {"handshakeAgeSec", handshakeAgeSec}};
    }
    // The tunnel's time in the report, as the duration figure shows it.
    QString reportedDuration() const
    {
        const qint64 seconds = m_service.status.value(QStringLiteral("upMs")).toInteger() / 1000;
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    // One second on the program's clock, its question asked and its answer on screen. The
    // page asks nothing new while a question is open, so the next second must wait for it.
    void nextSecond()
    {
        const qsizetype asked = statusAsked();
        Ticker::advance(1s);
        QTRY_COMPARE(statusAsked(), asked + 1);
        QTRY_COMPARE(shown(QStringLiteral("figureDurationValue")), reportedDuration());
    }
    // Back in sight, the figures are asked for at once and shown again.
    void expectFiguresBack()
    {
        QTRY_VERIFY(!shown(QStringLiteral("figureDurationValue")).isEmpty());
        m_service.status[QStringLiteral("upMs")] = m_service.status.value(QStringLiteral("upMs")).toInteger() + 1000;
        nextSecond();
    }
    // Moves the clock on and checks that the service was asked nothing meanwhile.
    void expectNoQuestions()
    {
        const qsizetype asked = statusAsked();
        for (int second = 0; second < 5; ++second)
            Ticker::advance(1s);
        QTest::qWait(100);  // a question sent anyway would have arrived by now
        QCOMPARE(statusAsked(), asked);
    }

private slots:
    void initTestCase()
    {
        Ticker::useManualClock(true);
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_service.socketPath());
        prepareLookAndLanguage();  // the locale, and the theme VELMORA_COLOR_SCHEME may fix
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        QTRY_VERIFY(home());
        QTRY_VERIFY(home()->version() != QString());
        QVERIFY(m_service.waitForClient());
        setStoredChoice(home()->vpn(),
                        QStringLiteral("192.0.2.1:51820#2"));  // the chosen server, as the store would give it
        home()->switchTab(0);
    }

    void cleanupTestCase() { Ticker::useManualClock(false); }

    void nothingIsAskedWhileDisconnected()
    {
        expectNoQuestions();
        QCOMPARE(shown(QStringLiteral("figureDurationValue")), QString());
    }

    void connectedShowsTheFiguresAndTheirRates()
    {
        report(65'000, 2048, 1024, 12);
        m_service.sendStage(QStringLiteral("connected"));
        QTRY_COMPARE(shown(QStringLiteral("figureDurationValue")), QStringLiteral("0:01:05"));
        QCOMPARE(shown(QStringLiteral("figureReceivedValue")), QStringLiteral("2.0 kB"));
        QCOMPARE(shown(QStringLiteral("figureSentValue")), QStringLiteral("1.0 kB"));
        QCOMPARE(shown(QStringLiteral("figureHandshakeValue")), QStringLiteral("12 s ago"));

        // Rates are over the tunnel's own time between two answers: here two seconds.
        report(67'000, 2048 + 2 * 5 * 1024, 1024 + 2 * 512, 14);
        nextSecond();
        QTRY_COMPARE(shown(QStringLiteral("figureDurationValue")), QStringLiteral("0:01:07"));
        QCOMPARE(shown(QStringLiteral("figureReceivedDetail")), QStringLiteral("5.0 kB/s"));
        QCOMPARE(shown(QStringLiteral("figureSentDetail")), QStringLiteral("512 bytes/s"));
        QCOMPARE(shown(QStringLiteral("figureHandshakeValue")), QStringLiteral("14 s ago"));
        QVERIFY(!m_driver.item(QStringLiteral("unstableText"))->isVisible());
        m_driver.snapshot(QStringLiteral("vpn-connected-figures"));
    }

    void sendsWithoutAnswerShowTheConnectionUnstable()
    {
        qint64 up = 70'000;
        const qint64 rx = 20'000;
        qint64 tx = 5'000;
        for (int second = 0; second < 6; ++second) {
            report(up += 1000, rx, tx += 300, 20);
            nextSecond();
        }
        QTRY_VERIFY(m_driver.item(QStringLiteral("unstableText"))->isVisible());
        QCOMPARE(m_driver.textOf(QStringLiteral("unstableText")),
                 QStringLiteral("Connection unstable: the server is not answering"));
        m_driver.snapshot(QStringLiteral("vpn-connection-unstable"));

        report(up += 1000, rx + 600, tx += 300, 21);  // the server answers again
        nextSecond();
        QTRY_VERIFY(!m_driver.item(QStringLiteral("unstableText"))->isVisible());
    }

    void nothingIsAskedOutOfSight()
    {
        m_window->hide();
        QTRY_VERIFY(!WindowActivity::instance()->isVisible());
        expectNoQuestions();
        m_window->show();
        QTRY_VERIFY(WindowActivity::instance()->isVisible());
        expectFiguresBack();

        QVERIFY(m_driver.click(QStringLiteral("tab1")));
        QTRY_COMPARE(shown(QStringLiteral("figureDurationValue")), QString());
        expectNoQuestions();
        QVERIFY(m_driver.click(QStringLiteral("tab0")));
        expectFiguresBack();

        QVERIFY(m_driver.click(QStringLiteral("currentServer")));
        QVERIFY(m_driver.waitForPage(QStringLiteral("ServerListPage")));
        expectNoQuestions();
        QVERIFY(m_driver.backTo(QStringLiteral("HomePage")));
        expectFiguresBack();
    }

    void disconnectingStopsTheQuestionsAndHidesTheFigures()
    {
        m_service.sendStage(QStringLiteral("disconnected"));
        QTRY_COMPARE(shown(QStringLiteral("figureDurationValue")), QString());
        expectNoQuestions();
    }
};

QTEST_MAIN(TestVpnPageFigures)
#include "tst_vpn_page_figures.moc"
