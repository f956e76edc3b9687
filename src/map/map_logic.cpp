#include "map_logic.h"

#include <QUrl>

#include "base/app_settings.h"
#include "base/debug_log.h"
#include "http/http_client.h"
#include "service_origin.h"

const QString MapLogic::userAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/123.0.0.0 Safari/537.36");

MapLogic::MapLogic(QObject *parent)
    : Controller(parent)
{
    showPlaceholders();
}

void MapLogic::onReady()
{
    initLocation();
}

void MapLogic::initLocation()
{
    showPlaceholders();
    HttpClient *client = HttpClient::instance();
    if (!client)
        return debugLog(QStringLiteral("IP location: no HTTP client"));
    const QString origin = serviceOrigin(AppSettings::instance().geoipOrigin());
    const QUrl url(origin);
    HttpOptions options;
    // The answer says where the user is (city, region, coordinates, time zone): the traffic
    // log, and so a diagnostics report, gets only its size.
    options.logBodies = false;
    // "Refer" as the service expects it (not the standard Referer).
    options.headers.set("Refer", origin.toUtf8());
    options.headers.set("Host",
                        (url.port() < 0 ? url.host() : url.host() + u':' + QString::number(url.port())).toUtf8());
    options.headers.set("User-Agent", userAgent.toUtf8());
    HttpClient::deliver(
        client->get(origin + QStringLiteral("/geoip"), {}, options), this,
        [this](const HttpValue &body) { takeAnswer(body); },
        [](const QString &message, int) { debugLog(QStringLiteral("IP location failed: ") + message); });
}

void MapLogic::takeAnswer(const HttpValue &body)
{
    m_location.take(body.object());
    emit locationChanged();
}

void MapLogic::showPlaceholders()
{
    m_location = GeoLocation::placeholders();
    emit locationChanged();
}
