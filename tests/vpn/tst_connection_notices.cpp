// What the desktop is told about a connection the user did not just ask about, as a
// stand-in notification service on a private session bus receives it.
#include <QtTest>

#include "app_locale.h"
#include "base/app_settings.h"
#include "connection_notices.h"
#include "connection_settings.h"
#include "dbus_mock_service.h"
#include "fake_tunnel_backend.h"
#include "platform/desktop_notifications.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "stored_choice_setup.h"
#include "ticker.h"
#include "verify_no_error.h"
#include "vpn_connection.h"

using namespace std::chrono_literals;

class TestConnectionNotices : public QObject
{
    Q_OBJECT

    DbusMockService m_desktop;
    FakeTunnelBackend *m_backend = nullptr;
    VpnConnection *m_vpn = nullptr;
    ConnectionNotices *m_notices = nullptr;

    // The bodies of the notices shown so far, in order.
    QStringList shown() const
    {
        // Splitting at the quotes leaves the quoted texts at odd indexes: 1 is the application
        // name, 3 the icon, 5 the summary and 7 the body. The size check guards index 7 against a
        // line with fewer strings.
        QStringList bodies;
        for (const QByteArray &line : m_desktop.callLog().split('\n')) {
            // <time> Notify "Velmora VPN" 0 "velmora-vpn" "<summary>" "<body>" [] {} -1
            if (!line.contains(" Notify "))
                continue;
            const QList<QByteArray> quoted = line.split('"');
            if (quoted.size() > 7 && quoted.at(5) == "Velmora VPN")
                bodies << QString::fromUtf8(quoted.at(7));
        }
        return bodies;
    }

    void connectThenLose()
    {
        // toggle() turns a connected tunnel off, so this helper has to be called while the
        // connection is down.
        m_vpn->toggle();
        m_backend->report(TunnelStage::connected);
        m_backend->report(TunnelStage::reconnect);
    }

private slots:
    void initTestCase()
    {
        VERIFY_NO_ERROR(m_desktop.start(DbusMockService::Bus::session, QStringLiteral("notification_daemon"),
                                        QStringLiteral("org.freedesktop.Notifications")));
        // Before anything in this process reaches for the session bus.
        qputenv(m_desktop.addressVariable(), m_desktop.address().toUtf8());
        // The expected bodies are English, so the locale is fixed before any notice is worded.
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppLocale::instance()->install();
        Ticker::useManualClock(true);
        QCoro::waitFor(PreferenceStore::instance()->open());
        PreferenceStore::instance()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.2:51820#2"));
        QStringList lines;
        for (int i = 1; i <= 10; ++i)
            lines << QStringLiteral("192.0.2.%1:51820").arg(i);
        PreferenceStore::instance()->writeList(PrefKey::serverList, lines);
    }

    void init()
    {
        Ticker::advance(10min);  // a fresh minute for every kind
        m_backend = new FakeTunnelBackend;
        m_vpn = new VpnConnection(m_backend, nullptr);
        m_vpn->follow();
        setStoredChoice(m_vpn, QStringLiteral("192.0.2.2:51820#2"));
        m_vpn->settings()->setSwitchServersWhenLost(false);  // the same server again, unless a test says
        m_notices = new ConnectionNotices(m_vpn, DesktopNotifications::create(), nullptr);
    }

    void cleanup()
    {
        // Each object goes before the one it was given a pointer to: notices, connection, backend.
        // They were made without a parent, so nothing else deletes them.
        delete m_notices;
        delete m_vpn;
        delete m_backend;
    }

    void lostThenBackOnTheSameServer()
    {
        // The log still holds the calls of earlier tests, so only what comes after this count is
        // compared.
        const qsizetype before = shown().size();
        connectThenLose();
        Ticker::advance(3s);
        m_backend->report(TunnelStage::connected);
        QTRY_COMPARE(shown().mid(before),
                     QStringList({QStringLiteral("VPN connection lost: reconnecting"),
                                  QStringLiteral("VPN connection is back")}));
    }

    // The desktop is told which server is tried at the loss, and where the tunnel came back.
    void lostTheNextTriedThenSwitched_data()
    {
        QTest::addColumn<int>("connectsAfterSec");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("the next answers") << 1
                                          << QStringList({QStringLiteral("Connection lost: trying server #3#51820#3…"),
                                                          QStringLiteral("VPN switched to server #3#51820#3")});
        QTest::newRow("blocked meanwhile") << 31
                                           << QStringList({QStringLiteral("Connection lost: trying server #3#51820#3…"),
                                                           QStringLiteral("Internet blocked until the VPN is back"),
                                                           QStringLiteral("VPN switched to server #5#51820#5")});
    }
    void lostTheNextTriedThenSwitched()
    {
        QFETCH(int, connectsAfterSec);
        QFETCH(QStringList, notices);
        const qsizetype before = shown().size();
        m_vpn->settings()->setSwitchServersWhenLost(true);
        connectThenLose();
        Ticker::advance(std::chrono::seconds(connectsAfterSec));
        m_backend->report(TunnelStage::connected);
        QTRY_COMPARE(shown().mid(before), notices);
    }

    // A connection that keeps dropping: one notice of a kind a minute, not one per drop.
    void atMostOneOfAKindAMinute()
    {
        const qsizetype before = shown().size();
        m_vpn->toggle();
        m_backend->report(TunnelStage::connected);
        // The losses fall at 0, 3 and 6 s and the returns at 3, 6 and 9 s; only the first of each
        // is shown. The extra minute brings the clock to 69 s, where a loss may be told again.
        for (int drop = 0; drop < 3; ++drop) {
            m_backend->report(TunnelStage::reconnect);
            Ticker::advance(3s);
            m_backend->report(TunnelStage::connected);
        }
        Ticker::advance(1min);
        m_backend->report(TunnelStage::reconnect);
        QTRY_COMPARE(
            shown().mid(before),
            QStringList({QStringLiteral("VPN connection lost: reconnecting"), QStringLiteral("VPN connection is back"),
                         QStringLiteral("VPN connection lost: reconnecting")}));
    }

    void noneWhenTurnedOffNorForWhatTheUserDid()
    {
        const qsizetype before = shown().size();
        m_vpn->toggle();
        m_backend->report(TunnelStage::connected);
        m_vpn->toggle();
        m_backend->report(TunnelStage::disconnected);
        m_vpn->settings()->setDesktopNotifications(false);
        // This loss and return happen with notices off. They must not use up the minute either:
        // the loss reported 3 s later, with notices on again, is expected to show.
        connectThenLose();
        Ticker::advance(3s);
        m_backend->report(TunnelStage::connected);
        // Something the service did see: a notice it is asked for shows up within this wait.
        m_vpn->settings()->setDesktopNotifications(true);
        m_backend->report(TunnelStage::reconnect);
        // Waiting for an absence would succeed at once, so the count is polled until the one
        // wanted notice arrives; an unwanted earlier one would make it too high.
        QTRY_COMPARE(shown().size(), before + 1);
        QCOMPARE(shown().mid(before), QStringList({QStringLiteral("VPN connection lost: reconnecting")}));
    }
};

QTEST_GUILESS_MAIN(TestConnectionNotices)
#include "tst_connection_notices.moc"
