/*
 * Resets the location to placeholders, then merges the service's answer into it; both steps emit
 * locationChanged, the one signal behind all the page's properties.
 */
#include "map_logic.h"

#include "base/debug_log.h"
#include "geo_request.h"
#include "http/http_client.h"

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
    // Without this reset, members missing from the new answer would keep the previous answer's
    // values.
    showPlaceholders();
    if (!HttpClient::instance())
        return debugLog(QStringLiteral("IP location: no HTTP client"));
    HttpClient::deliver(
        GeoRequest::ask(), this, [this](const HttpValue &body) { takeAnswer(body); },
        [](const QString &message, int) { debugLog(QStringLiteral("IP location failed: ") + message); });
}

void MapLogic::takeAnswer(const HttpValue &body)
{
    // A body that is no JSON object gives an empty one here, which leaves the placeholders.
    m_location.take(body.object());
    emit locationChanged();
}

void MapLogic::showPlaceholders()
{
    m_location = GeoLocation::placeholders();
    emit locationChanged();
}
