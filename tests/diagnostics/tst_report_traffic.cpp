// What the program's own traffic leaves in the diagnostics report, made as a user makes it
// (the settings page's preview): nothing of where the IP location service places the user,
// and nothing of a personal value the traffic log wraps over two lines.
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QtTest>
#include <unistd.h>

#include "account_requests.h"
#include "app_engine.h"
#include "base/app_settings.h"
#include "debug_log_reader.h"
#include "fake_tunnel_service.h"
#include "geoip_service.h"
#include "http/traffic_logger.h"
#include "map_logic.h"
#include "page_stack.h"
#include "program_window.h"
#include "test_http_client.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
// A piece of `value`, six characters or more, that `text` still holds; empty when none.
QString pieceFound(const QString &text, const QString &value)
{
    constexpr int piece = 6;
    for (qsizetype at = 0; at + piece <= value.size(); ++at) {
        if (text.contains(value.mid(at, piece)))
            return value.mid(at, piece);
    }
    return {};
}
}  // namespace

class TestReportTraffic : public QObject
{
    Q_OBJECT

    FakeTunnelService m_tunnel;
    GeoipService m_geoip;
    QQmlApplicationEngine m_engine;
    WindowDriver m_screen;

    // The report as the settings page shows it before it is saved.
    QString reportShown()
    {
        if (!m_screen.backTo(QStringLiteral("HomePage")) || !m_screen.click(QStringLiteral("tab2"))
            || !m_screen.click(QStringLiteral("exportDiagnosticsRow"))
            || !m_screen.waitForPage(QStringLiteral("DiagnosticsPage")))
            return {};
        QString preview;
        const bool gathered = QTest::qWaitFor(
            [&] { return !(preview = m_screen.textOf(QStringLiteral("diagnosticsPreview"))).isEmpty(); }, 15000);
        return gathered ? preview : QString();
    }

private slots:
    void initTestCase()
    {
        setApplicationIdentity();  // the program's log, which the report reads
        auto &settings = AppSettings::instance();
        settings.set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        settings.set(AppSettings::Key::TunnelSocket, m_tunnel.socketPath());
        settings.set(AppSettings::Key::TunnelServiceUid, QString::number(::getuid()));
        settings.set(AppSettings::Key::Mirrors, QString());
        settings.set(AppSettings::Key::GeoipOrigin, m_geoip.origin());
        prepareLookAndLanguage();
        installTestHttpClient(this, true);
        QVERIFY(startProgramWindow(m_engine, m_screen));
    }

    // The page shows the place; the log and the report know only that an answer came.
    void theIpLocationLeavesNoPlace()
    {
        const qsizetype logStart = debugLogText().size();
        QVERIFY(m_screen.click(QStringLiteral("tab1")));
        QVERIFY(m_screen.click(QStringLiteral("ipLocationCard")));
        const GeoipService::Place place = GeoipService::directPlace();
        QCOMPARE(m_screen.waitForText(QStringLiteral("cityValue"),
                                      [&](const QString &shown) { return shown == place.city; }),
                 place.city);
        QTRY_VERIFY(debugLogText().mid(logStart).contains(QStringLiteral("response: 200 GET ") + m_geoip.origin()));

        const QString log = debugLogText().mid(logStart);
        const QString report = reportShown();
        QVERIFY(report.contains(QStringLiteral("== program.log ==")));
        for (const QString &value : {place.city, place.region, place.timezone, MapLogic::decimalText(place.latitude),
                                     MapLogic::decimalText(place.longitude)}) {
            QVERIFY2(!log.contains(value), qPrintable(value + QStringLiteral(" in the log:\n") + log));
            QVERIFY2(!report.contains(value), qPrintable(value + QStringLiteral(" in the report")));
        }
    }

    void aValueTheLogWrapsStaysOut_data()
    {
        QTest::addColumn<QString>("value");
        // Each goes in a request line longer than the log's lines, across the place it wraps.
        QTest::newRow("e-mail address in a query") << QStringLiteral("qzx.wvk.pjm.tqb.zzr.kkw.vvb.qqr.xxd@example.org");
        QTest::newRow("user name in a query") << QStringLiteral("qzxwvkpjm_tqbzzr");
    }
    void aValueTheLogWrapsStaysOut()
    {
        QFETCH(QString, value);
        const QString personal = value.section(u'@', 0, 0);  // a mail domain is anybody's
        const qsizetype logStart = debugLogText().size();
        // Nobody answers at the test's account host: the request is logged, then its fault.
        auto sending = value.contains(u'@') ? AccountRequests::sendRegistrationCode(value)
                                            : AccountRequests::sendSignInCode(value);
        QVERIFY(!QCoro::waitFor(std::move(sending)).isSuccess());
        const QString log = debugLogText().mid(logStart);
        const QStringList lines = log.split(u'\n');
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [](const QString &line) { return line.size() == TrafficLogger::lineWidth; }),
                 qPrintable(log));  // the entries were wrapped
        QVERIFY2(pieceFound(log, personal).isEmpty(), qPrintable(pieceFound(log, personal) + u'\n' + log));
        const QString report = reportShown();
        QVERIFY(report.contains(QStringLiteral("== program.log ==")));
        QVERIFY2(pieceFound(report, personal).isEmpty(), qPrintable(pieceFound(report, personal)));
    }
};

QTEST_MAIN(TestReportTraffic)
#include "tst_report_traffic.moc"
