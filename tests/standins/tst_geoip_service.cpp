// The geolocation stand-in over real HTTPS: a caller on loopback gets its own address and
// the place of a direct connection; the answer for a caller in the tunnel's range names
// another place.
#include "geoip_service.h"
#include "test_certificates.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QtTest>

namespace {

// QJsonObject equality covers every key and value but not their order, so a missing, extra or
// renamed field in the service's answer fails the comparison.
QJsonObject placeAnswer(const QString &ip, const GeoipService::Place &place)
{
    return {{"ip", ip},
            {"country_code", place.countryCode},
            {"country", place.country},
            {"region", place.region},
            {"city", place.city},
            {"latitude", place.latitude},
            {"longitude", place.longitude},
            {"timezone", place.timezone}};
}

}  // namespace

// The tests that need a service build their own GeoipService, so one test's logged requests do not
// show up in another; only the network manager is shared.
class TestGeoipService : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

    std::unique_ptr<QNetworkReply> get(const QString &address, const QByteArray &method = "GET")
    {
        QNetworkRequest request{QUrl(address)};
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // This replaces the default authorities for this request alone; without the test authority
        // the TLS handshake would fail and no HTTP status would arrive.
        ssl.setCaCertificates(QSslCertificate::fromPath(TestCertificates::shared().caFile()));
        request.setSslConfiguration(ssl);
        // The headers the program sends.
        request.setRawHeader("Refer", address.section(u'/', 0, 2).toLatin1());
        request.setRawHeader("User-Agent", "Mozilla/5.0");
        // sendCustomRequest takes the verb as data, so the same helper serves the GET and POST
        // rows.
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, method));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // The finished signal fires once. Waiting for it after it has fired would use up the whole
        // 20 seconds, hence the check first.
        if (!reply->isFinished())
            finished.wait(20000);
        return reply;
    }

private slots:
    void aCallerOnLoopbackGetsItsAddressAndTheDirectPlace()
    {
        GeoipService geoip;
        // The port is read from the running server, so the test relies on no fixed number.
        QCOMPARE(geoip.origin(), "https://127.0.0.1:" + QString::number(geoip.server().port()));
        const auto reply = get(geoip.origin() + "/geoip");
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), "application/json");
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object(),
                 placeAnswer(QStringLiteral("127.0.0.1"), GeoipService::directPlace()));
        // The size check comes first because first() needs a non-empty list; QCOMPARE leaves the
        // test when it fails.
        QCOMPARE(geoip.server().requestsTo("/geoip").size(), 1);
        QCOMPARE(geoip.server().requestsTo("/geoip").first().peer, QHostAddress(QHostAddress::LocalHost));
    }

    void thePlaceDependsOnTheCallersRange_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<bool>("throughTunnel");
        QTest::newRow("the tunnel's client") << "10.77.200.2" << true;
        QTest::newRow("another tunnel address") << "10.77.200.254" << true;
        QTest::newRow("a veth address") << "10.77.57.2" << false;
        QTest::newRow("next to the tunnel range") << "10.77.201.2" << false;
        QTest::newRow("IPv4 mapped in IPv6") << "::ffff:10.77.200.2" << true;
        QTest::newRow("loopback") << "127.0.0.1" << false;
    }

    void thePlaceDependsOnTheCallersRange()
    {
        QFETCH(QString, caller);
        QFETCH(bool, throughTunnel);
        GeoipService geoip;
        // The answer is asked for directly, without a connection, because a request over loopback
        // could not come from these caller addresses.
        const QJsonObject answer = geoip.answerFor(QHostAddress(caller));
        const GeoipService::Place place = throughTunnel ? GeoipService::tunnelPlace() : GeoipService::directPlace();
        QCOMPARE(answer, placeAnswer(caller.remove(QStringLiteral("::ffff:")), place));
    }

    // The range test would also pass if both places were equal, so this one keeps its result
    // meaningful.
    void thePlacesDiffer()
    {
        const GeoipService::Place direct = GeoipService::directPlace();
        const GeoipService::Place tunnel = GeoipService::tunnelPlace();
        QVERIFY(direct.country != tunnel.country && direct.city != tunnel.city);
        QVERIFY(direct.latitude != tunnel.latitude && direct.longitude != tunnel.longitude);
    }

    void otherPathsAndMethodsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        // A path must match exactly, so "/geoip/" is as unknown as "/". The known path with
        // another method gives 405 instead of 404.
        QTest::newRow("root") << "/" << QByteArray("GET") << 404;
        QTest::newRow("trailing slash") << "/geoip/" << QByteArray("GET") << 404;
        QTest::newRow("POST") << "/geoip" << QByteArray("POST") << 405;
    }

    void otherPathsAndMethodsAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        GeoipService geoip;
        const auto reply = get(geoip.origin() + path, method);
        // The status attribute is filled in for error responses too. Without any response it
        // converts to 0, which matches no row.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    }
};

QTEST_GUILESS_MAIN(TestGeoipService)
#include "tst_geoip_service.moc"
