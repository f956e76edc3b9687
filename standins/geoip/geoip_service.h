#pragma once
#include "https_test_server.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <memory>

// The stand-in of a public IP-geolocation web service, over HTTPS (HttpsTestServer, the
// stack's test CA). A GET of "/geoip" answers one JSON object for the caller: "ip" is the
// connection's peer address, and the place (country_code, country, region, city, latitude,
// longitude, timezone) is a made-up one: tunnelPlace() for callers in the tunnel's range
// (the WireGuard peer's tunnel subnet, 10.77.200.0/24), directPlace() for every other.
//
// The stack runs it inside the WireGuard peer's namespace on peerAddress, which the client
// reaches over the veth link while the tunnel is down and through the tunnel while it is
// up, so the two answers differ. A test builds one on loopback:
//     GeoipService geoip;                       // https://127.0.0.1:<port>/geoip
//     GeoipService inPeer({.address = QHostAddress(GeoipService::peerAddress)});
class GeoipService
{
public:
    struct Place {
        QString countryCode;
        QString country;
        QString region;
        QString city;
        double latitude = 0;
        double longitude = 0;
        QString timezone;
    };

    struct Options {
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);  // where it listens
        std::pair<QHostAddress, int> tunnelRange = {QHostAddress(QStringLiteral("10.77.200.0")), 24};
    };

    // Its address in the peer's namespace: on the peer's link, not a WireGuard endpoint,
    // and named by the test certificate.
    static constexpr const char *peerAddress = "10.77.210.100";

    static Place directPlace();
    static Place tunnelPlace();

    GeoipService();
    explicit GeoipService(Options options);
    ~GeoipService();
    GeoipService(const GeoipService &) = delete;
    GeoipService &operator=(const GeoipService &) = delete;

    QString origin() const { return m_server->origin(); }  // VELMORA_GEOIP_ORIGIN
    HttpsTestServer &server() { return *m_server; }

    // The answer for a caller.
    QJsonObject answerFor(const QHostAddress &caller) const;

private:
    Options m_options;
    std::unique_ptr<HttpsTestServer> m_server;
};
