#pragma once
#include <QJsonObject>
#include <QString>

// Where the geolocation service places this machine, as the IP location page shows it.
struct GeoLocation {
    QString ip;
    QString countryCode;
    QString country;
    QString region;
    QString city;
    QString timezone;
    double latitude = 0;
    double longitude = 0;

    // What the page shows before (or without) an answer.
    static GeoLocation placeholders();

    // Takes the service's answer: a text member ("ip", "country", "region", "city",
    // "country_code", "timezone") or number member ("latitude", "longitude") replaces the
    // value; a missing member or one of another type leaves it.
    void take(const QJsonObject &answer);

    // The shortest decimal text that reads back as the same number, with at least one
    // digit after the point ("0.0", "1.5").
    static QString decimalText(double value);
};
