#include "map_logic.h"

#include <QJsonObject>
#include <QLocale>
#include <QUrl>

#include "app_settings.h"
#include "debug_log.h"
#include "http_client.h"

namespace {
const QString textPlaceholder = QStringLiteral("--");
const QString timezonePlaceholder = QStringLiteral("----");

// A text member of the answer replaces the value; a missing or other member leaves it.
void takeText(const QJsonObject &answer, const char *member, QString &value)
{
    const QJsonValue field = answer.value(QLatin1String(member));
    if (field.isString())
        value = field.toString();
}

void takeNumber(const QJsonObject &answer, const char *member, double &value)
{
    const QJsonValue field = answer.value(QLatin1String(member));
    if (field.isDouble())
        value = field.toDouble();
}
}  // namespace

const QString MapLogic::userAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/123.0.0.0 Safari/537.36");

MapLogic::MapLogic(QObject *parent)
    : Controller(parent)
{
    showPlaceholders();
}

QString MapLogic::decimalText(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'n'))  // not for "nan" and "inf"
        text += QStringLiteral(".0");
    return text;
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
    const QString origin = AppSettings::instance().geoipOrigin();
    const QUrl url(origin);
    HttpOptions options;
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
    const QJsonObject answer = body.object();
    takeText(answer, "ip", m_ip);
    takeText(answer, "country", m_country);
    takeText(answer, "region", m_region);
    takeText(answer, "city", m_city);
    takeText(answer, "country_code", m_countryCode);
    takeText(answer, "timezone", m_timezone);
    takeNumber(answer, "longitude", m_longitude);
    takeNumber(answer, "latitude", m_latitude);
    emit locationChanged();
}

void MapLogic::showPlaceholders()
{
    m_ip = m_countryCode = m_country = m_region = m_city = textPlaceholder;
    m_timezone = timezonePlaceholder;
    m_latitude = m_longitude = 0;
    emit locationChanged();
}
