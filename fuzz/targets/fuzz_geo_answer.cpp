// The geolocation service's answer passes the HTTP pipeline's decoding and then the IP
// location page's reading. Every shown value is the answer's member of the right type or
// the placeholder, never something else; coordinates show as decimal texts that read back
// as the very same number.
#include "fuzz_support.h"
#include "geo_location.h"
#include "http/body_decoding.h"

#include <QJsonObject>
#include <cmath>
#include <cstring>

namespace {

void checkText(const QJsonObject &answer, const char *member, const QString &shown, const QString &placeholder)
{
    const QJsonValue value = answer.value(QLatin1String(member));
    FUZZ_CHECK(shown == (value.isString() ? value.toString() : placeholder));
}

void checkDecimal(double value)
{
    const QString text = GeoLocation::decimalText(value);
    if (!std::isfinite(value))
        return;
    FUZZ_CHECK(text.contains(u'.'));
    bool ok = false;
    const double back = text.toDouble(&ok);
    FUZZ_CHECK(ok && back == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size >= sizeof(double)) {
        double raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        checkDecimal(raw);
    }
    const BodyDecoding::Decoded decoded = BodyDecoding::decode(Fuzz::bytes(data, size), "application/json");
    if (!decoded.error.isEmpty())
        return 0;  // the pipeline reports a failure; the page keeps its placeholders
    const QJsonObject answer = decoded.value.object();
    const GeoLocation placeholders = GeoLocation::placeholders();
    GeoLocation location = placeholders;
    location.take(answer);
    checkText(answer, "ip", location.ip, placeholders.ip);
    checkText(answer, "country_code", location.countryCode, placeholders.countryCode);
    checkText(answer, "country", location.country, placeholders.country);
    checkText(answer, "region", location.region, placeholders.region);
    checkText(answer, "city", location.city, placeholders.city);
    checkText(answer, "timezone", location.timezone, placeholders.timezone);
    const QJsonValue latitude = answer.value(QStringLiteral("latitude"));
    const QJsonValue longitude = answer.value(QStringLiteral("longitude"));
    FUZZ_CHECK(location.latitude == (latitude.isDouble() ? latitude.toDouble() : 0));
    FUZZ_CHECK(location.longitude == (longitude.isDouble() ? longitude.toDouble() : 0));
    checkDecimal(location.latitude);
    checkDecimal(location.longitude);
    return 0;
}
