/*
 * Answers a GET of /geoip with one of two fixed places, chosen by the caller's connection address
 * alone. The constructor starts the HTTPS server and registers the route; each accepted request
 * then goes through answerFor, which changes no state, so it can also be called directly without a
 * connection.
 */
#include "geoip_service.h"

#include <QJsonDocument>

GeoipService::Place GeoipService::directPlace()
{
    return {QStringLiteral("XH"),
            QStringLiteral("Homeland"),
            QStringLiteral("Lower Valley"),
            QStringLiteral("Brookmere"),
            51.5,
            -0.25,
            QStringLiteral("Europe/London")};
}

GeoipService::Place GeoipService::tunnelPlace()
{
    return {QStringLiteral("XT"),
            QStringLiteral("Tunnelia"),
            QStringLiteral("High Ridge"),
            QStringLiteral("Wirefield"),
            47.375,
            8.5,
            QStringLiteral("Europe/Zurich")};
}

GeoipService::GeoipService()
    : GeoipService(Options{})
{
}

// m_options is declared before m_server and so is filled first; the server can then read its
// address from it.
GeoipService::GeoipService(Options options)
    : m_options(std::move(options))
    , m_server(std::make_unique<HttpsTestServer>(m_options.address))
{
    m_server->route(QStringLiteral("/geoip"), [this](const RecordedRequest &request, QHttpServerResponder &&responder) {
        if (request.method != "GET")
            return HttpsTestServer::respond(responder, 405, "text/plain", "only GET");
        HttpsTestServer::respond(responder, 200, "application/json",
                                 QJsonDocument(answerFor(request.peer)).toJson(QJsonDocument::Compact));
    });
}

GeoipService::~GeoipService() = default;

QJsonObject GeoipService::answerFor(const QHostAddress &caller) const
{
    // An IPv4 caller on a dual-stack socket arrives as ::ffff:a.b.c.d.
    bool isIpv4 = false;
    const quint32 ipv4 = caller.toIPv4Address(&isIpv4);
    const QHostAddress address = isIpv4 ? QHostAddress(ipv4) : caller;
    const Place place = address.isInSubnet(m_options.tunnelRange) ? tunnelPlace() : directPlace();
    return {{"ip", address.toString()},     {"country_code", place.countryCode},
            {"country", place.country},     {"region", place.region},
            {"city", place.city},           {"latitude", place.latitude},
            {"longitude", place.longitude}, {"timezone", place.timezone}};
}
