// "Check for leaks" on the VPN tab, pressed through the real window: usable only while the
// tunnel is up; the verdict and the findings in the user's words, against the scripted tunnel
// service (its probes' counts) and the IP-location stand-in (the address it sees).
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <unistd.h>

#include "app_engine.h"
#include "base/app_settings.h"
#include "fake_tunnel_service.h"
#include "geoip_service.h"
#include "program_window.h"
#include "quick_items.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "test_http_client.h"
#include "window_driver.h"

// Scripts a tunnel service and presses the button in one window that all the tests share. The
// settings and the stored server are written before that window starts. The tests depend on their
// order: onlyWhileConnected brings the tunnel up, and the rows of theVerdictInPlainWords press the
// button in the stage it leaves behind.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
// The provider's configuration, its endpoint line last; the stand-in sees 127.0.0.1, the server.
const QString configuration = QStringLiteral(
    "[Interface]\nPrivateKey = xTERU5vayPykE5eywepk8f625MxFPAs2ZFS8iEfn6Gd=\nAddress = 10.77.200.2/32\n\n[Peer]\n"
    "PublicKey = xTERU5vayPykE5eywepk8f625MxFPAs2ZFS8iEfn6Gd=\nAllowedIPs = 0.0.0.0/0\nEndpoint = 127.0.0.1:51820");
}  // namespace

class TestCheckForLeaks : public QObject
{
    Q_OBJECT

    FakeTunnelService m_tunnel;
    GeoipService m_geoip;
    QQmlApplicationEngine m_engine;
    WindowDriver m_driver;

    // The number of texts collected so far is the next index to look up, so the findings must be
    // numbered from 0 without a gap. With three findings it reads leakCheckDetail0 to 2 and stops
    // when 3 is not there; with none it returns an empty list.
    QStringList details()
    {
        QStringList texts;
        while (QQuickItem *text = m_driver.item(QStringLiteral("leakCheckDetail%1").arg(texts.size())))
            texts << text->property("text").toString();
        return texts;
    }

private slots:
    void initTestCase()
    {
        auto &settings = AppSettings::instance();
        settings.set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        settings.set(AppSettings::Key::TunnelSocket, m_tunnel.socketPath());
        settings.set(AppSettings::Key::Mirrors, QString());
        settings.set(AppSettings::Key::GeoipOrigin, m_geoip.origin());
        auto *store = PreferenceStore::instance();
        // Opening is a coroutine; waiting for it here puts the two writes below after it.
        QCoro::waitFor(store->open());
        // Host and port are those of the configuration's Endpoint line, and the host is the
        // address the findings name.
        store->writeText(PrefKey::currentNode, QStringLiteral("127.0.0.1:51820#1"));
        store->writeText(PrefKey::configKey, configuration);
        prepareLookAndLanguage();
        installTestHttpClient(this);
        QVERIFY(startProgramWindow(m_engine, m_driver));
    }

    void onlyWhileConnected()
    {
        QQuickItem *button = m_driver.item(QStringLiteral("checkLeaksButton"));
        QVERIFY(button);
        QVERIFY(!button->isEnabled());
        m_tunnel.sendStage(QStringLiteral("connected"));
        // The stage comes from the service through the event loop, so the button is polled, not
        // checked once.
        QTRY_VERIFY(button->isEnabled());
    }

    void theVerdictInPlainWords_data()
    {
        QTest::addColumn<int>("outside");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("nothing got out") << 0 << "No leaks found: your traffic goes through the VPN."
                                         << QStringList{"The tunnel service's test traffic stayed inside the VPN.",
                                                        "Websites see the VPN's address (127.0.0.1)."};
        // The count of 4 appears in the first finding and brings a third one, the advice. The
        // address line stays as in the row above, since only the probes differ.
        QTest::newRow("probes got out")
            << 4 << "Leak found: some traffic goes around the VPN."
            << QStringList{"4 test packets of the tunnel service left outside the VPN.",
                           "Websites see the VPN's address (127.0.0.1).",
                           "Disconnect and connect again, turn on \"Block connections without VPN\", and close any "
                           "other VPN program. If it stays, save a diagnostics report for support."};
    }

    void theVerdictInPlainWords()
    {
        QFETCH(int, outside);
        QFETCH(QString, headline);
        QFETCH(QStringList, said);
        m_tunnel.leakCheck = {{"probes", QJsonArray{QJsonObject{{"name", "tcp"}, {"outside", outside}}}},
                              {"outside", outside}};
        // Both rows use the same service, so the requests made earlier are counted first and
        // exactly one more is expected.
        const qsizetype asked = m_tunnel.requestsFor(QStringLiteral("leakCheck")).size();
        QVERIFY(m_driver.click(QStringLiteral("checkLeaksButton")));
        // The wait wants this row's exact headline, so one still showing from the row before does
        // not end it.
        QCOMPARE(m_driver.waitForText(QStringLiteral("leakCheckHeadline"),
                                      [&](const QString &text) { return text == headline; }),
                 headline);
        QCOMPARE(m_tunnel.requestsFor(QStringLiteral("leakCheck")).size(), asked + 1);
        // Whole lists are compared: a missing, extra or reordered finding fails too.
        QTRY_COMPARE(details(), said);
        if (outside > 0)
            QVERIFY(m_driver.snapshot(QStringLiteral("leak-check-found")));
    }
};

QTEST_MAIN(TestCheckForLeaks)
#include "tst_check_for_leaks.moc"
