// The IP location page as a user meets it: placeholders, then where the geolocation
// service places us; refresh asks again. Against stand-ins over real HTTPS on loopback.
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app_engine.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "custom_interceptor.h"
#include "debug_log_reader.h"
#include "fake_tunnel_service.h"
#include "geoip_service.h"
#include "home_logic.h"
#include "http/http_client.h"
#include "https_test_server.h"
#include "map_logic.h"
#include "page_stack.h"
#include "program_window.h"
#include "quick_items.h"
#include "test_certificates.h"
#include "test_http_client.h"
#include "window_driver.h"

// The QML module is a static plugin that no C++ code here refers to. Without this line the linker
// could drop it, and the window's QML would not find its types.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
const QStringList valueNames{"ipValue",   "countryCodeValue", "countryValue",   "regionValue",
                             "cityValue", "latitudeValue",    "longitudeValue", "timezoneValue"};
// Runs parallel to valueNames, entry by entry: the sixth and seventh are the coordinates with
// "0.0", the eighth the time zone with "----". A value added to one list needs its partner at the
// same place in the other.
const QStringList placeholders{"--", "--", "--", "--", "--", "0.0", "0.0", "----"};
}  // namespace

class TestMapPage : public QObject
{
    Q_OBJECT

    FakeTunnelService m_tunnel;
    GeoipService m_geoip;
    HttpsTestServer m_other;  // a service that answers as the test says
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_screen;

    QQuickItem *item(const QString &name) { return m_screen.item(name); }

    QStringList shownValues()
    {
        QStringList values;
        for (const QString &name : valueNames) {
            QQuickItem *value = item(name);
            // A missing item becomes a text of its own, so the comparison fails and shows which
            // value is absent instead of dereferencing null.
            values << (value ? value->property("text").toString() : QStringLiteral("(missing)"));
        }
        return values;
    }

    // Closes pages until only the bottom one is left, then pushes a new MapPage, so that values
    // from an earlier test are gone. The origin is stored first because the page asks the service
    // as it opens.
    void openWith(const QString &origin)
    {
        AppSettings::instance().set(AppSettings::Key::GeoipOrigin, origin);
        while (PageStack::instance()->depth() > 1)
            PageStack::instance()->close(PageStack::instance()->top());
        PageStack::instance()->push(QStringLiteral("MapPage"));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("MapPage"));
    }

private slots:
    void initTestCase()
    {
        // The settings go in before the window is loaded, so that the program starts with them,
        // talking to the fake tunnel service from the outset.
        auto &settings = AppSettings::instance();
        settings.set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        settings.set(AppSettings::Key::TunnelSocket, m_tunnel.socketPath());
        settings.set(AppSettings::Key::Mirrors, QString());
        prepareLookAndLanguage();
        installTestHttpClient(this, true);
        m_window = loadProgramWindow(m_engine);
        m_screen.setWindow(m_window);
        QVERIFY(m_window);
    }

    // The origin's setting may end in "/": the path and the "Refer" header are the same.
    void placeholdersThenTheAnswerWithTheServicesHeaders_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("origin") << "";
        QTest::newRow("origin ending in /") << "/";
    }

    void placeholdersThenTheAnswerWithTheServicesHeaders()
    {
        QFETCH(QString, ending);
        openWith(m_geoip.origin() + ending);
        QCOMPARE(shownValues(), placeholders);  // before any answer
        const GeoipService::Place place = GeoipService::directPlace();
        // Only the address is waited for. The other seven values are compared right after it, so
        // the page has to fill them in together.
        QTRY_COMPARE(item(QStringLiteral("ipValue"))->property("text").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(shownValues(),
                 (QStringList{"127.0.0.1", place.countryCode, place.country, place.region, place.city,
                              MapLogic::decimalText(place.latitude), MapLogic::decimalText(place.longitude),
                              place.timezone}));

        if (ending.isEmpty())
            QVERIFY(m_screen.snapshot(QStringLiteral("ip-location")));

        // The last request is this row's; the server also holds those of earlier rows.
        const RecordedRequest sent = m_geoip.server().requests().last();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.url.path(), QStringLiteral("/geoip"));
        QVERIFY(sent.url.query().isEmpty());
        // Compared with the origin without the ending, so in the second row the extra "/" must be
        // gone from the header, just as the path above must be "/geoip" and not "//geoip".
        QCOMPARE(sent.header("Refer"), m_geoip.origin().toUtf8());
        QCOMPARE(sent.header("Host"), QUrl(m_geoip.origin()).authority().toUtf8());
        QCOMPARE(sent.header("User-Agent"), MapLogic::userAgent.toUtf8());
        QCOMPARE(sent.headerCount("token"), 0);
    }

    void aFailedRefreshLeavesThePlaceholders()
    {
        openWith(m_geoip.origin());
        // Waits for a good answer first, so that there are old values which the failed refresh has
        // to clear.
        QTRY_COMPARE(item(QStringLiteral("ipValue"))->property("text").toString(), QStringLiteral("127.0.0.1"));
        m_other.routeFixed(QStringLiteral("/geoip"), 503, "text/plain", "down for maintenance");
        // The page stays open while the setting changes, so the refresh must read the origin anew
        // when the button is clicked.
        AppSettings::instance().set(AppSettings::Key::GeoipOrigin, m_other.origin());
        const qsizetype before = m_other.requests().size();
        QVERIFY(m_screen.click(QStringLiteral("refreshButton")));
        QTRY_COMPARE(m_other.requests().size(), before + 1);
        // The server records the request before the program has handled the reply. The log line
        // marks that the failure was processed, and only then do the placeholders mean anything.
        QTRY_VERIFY(debugLogText().contains(QStringLiteral("IP location failed: ")));
        QCOMPARE(shownValues(), placeholders);  // not the previous answer
    }

    void aFieldTheAnswerLacksKeepsItsPlaceholder()
    {
        // Two ways to lack a field: most are simply absent, while "longitude" is there as a string
        // and must count as missing, leaving "0.0" and not stopping the latitude of 1.5 from being
        // shown.
        m_other.routeFixed(QStringLiteral("/geoip"), 200, "application/json",
                           R"({"ip":"198.51.100.7","country":"Nowhere","latitude":1.5,"longitude":"east"})");
        openWith(m_other.origin());
        QTRY_COMPARE(item(QStringLiteral("ipValue"))->property("text").toString(), QStringLiteral("198.51.100.7"));
        QCOMPARE(shownValues(), (QStringList{"198.51.100.7", "--", "Nowhere", "--", "--", "1.5", "0.0", "----"}));
    }

    void coordinatesReadBackTheSame_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The rules these rows fix: at least one digit after the point (120 gives "120.0"), no
        // padding beyond what the value needs, and no exponent (0.00001 does not become "1e-05").
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("a half") << 1.5 << "1.5";
        QTest::newRow("whole") << 120.0 << "120.0";
        QTest::newRow("negative") << -33.8688 << "-33.8688";
        QTest::newRow("tiny, no exponent") << 0.00001 << "0.00001";
    }

    void coordinatesReadBackTheSame()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(MapLogic::decimalText(value), text);
        // QCOMPARE compares doubles with a small relative tolerance, so this asks for the same
        // value to about twelve digits.
        QCOMPARE(text.toDouble(), value);
    }
};

QTEST_MAIN(TestMapPage)
#include "tst_map_page.moc"
