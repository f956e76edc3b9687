#include "geo_request.h"

#include <QUrl>

#include "base/app_settings.h"
#include "http/http_client.h"
#include "map_logic.h"
#include "service_origin.h"

QCoro::Task<HttpResult> GeoRequest::ask()
{
    HttpClient *client = HttpClient::instance();
    if (!client)
        co_return HttpResult::failure(QStringLiteral("no HTTP client"), -1);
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
    options.headers.set("User-Agent", MapLogic::userAgent.toUtf8());
    auto asking = client->get(origin + QStringLiteral("/geoip"), {}, options);
    co_return co_await std::move(asking);
}
