/*
 * Holds the location values the page shows and merges a JSON answer into them member by member, so
 * whatever the answer does not supply keeps its earlier value.
 */
#include "geo_location.h"

#include <QLocale>

namespace {
void takeText(const QJsonObject &answer, const char *member, QString &value)
{
    // A missing member reads as undefined and fails the type test, as null does; an empty string
    // passes and replaces the value.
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

GeoLocation GeoLocation::placeholders()
{
    const QString text = QStringLiteral("--");
    // Filled by position in the order the fields are declared: the longer dash text is the
    // timezone.
    return {text, text, text, text, text, QStringLiteral("----"), 0, 0};
}

void GeoLocation::take(const QJsonObject &answer)
{
    takeText(answer, "ip", ip);
    takeText(answer, "country", country);
    takeText(answer, "region", region);
    takeText(answer, "city", city);
    takeText(answer, "country_code", countryCode);
    takeText(answer, "timezone", timezone);
    takeNumber(answer, "longitude", longitude);
    takeNumber(answer, "latitude", latitude);
}

QString GeoLocation::decimalText(double value)
{
    // The 'f' format avoids an exponent, so the check for a point suffices: 2 gives "2", then
    // "2.0".
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'n'))  // not for "nan" and "inf"
        text += QStringLiteral(".0");
    return text;
}
