#pragma once
#include <QtQml/qqmlregistration.h>

#include "controller.h"
#include "geo_location.h"

class HttpValue;

// The IP location page's controller: where a geolocation service places the address under
// which this machine reaches it now. Every opening (and the refresh button) asks again;
// until an answer arrives the values show their placeholders.
class MapLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ip READ ip NOTIFY locationChanged)
    Q_PROPERTY(QString countryCode READ countryCode NOTIFY locationChanged)
    Q_PROPERTY(QString country READ country NOTIFY locationChanged)
    Q_PROPERTY(QString region READ region NOTIFY locationChanged)
    Q_PROPERTY(QString city READ city NOTIFY locationChanged)
    Q_PROPERTY(double latitude READ latitude NOTIFY locationChanged)
    Q_PROPERTY(double longitude READ longitude NOTIFY locationChanged)
    Q_PROPERTY(QString timezone READ timezone NOTIFY locationChanged)
    // The coordinates as shown: the shortest decimal text that reads back the same, with
    // at least one digit after the point ("0.0", "1.5").
    Q_PROPERTY(QString latitudeText READ latitudeText NOTIFY locationChanged)
    Q_PROPERTY(QString longitudeText READ longitudeText NOTIFY locationChanged)

public:
    static const QString userAgent;

    explicit MapLogic(QObject *parent = nullptr);

    QString ip() const { return m_location.ip; }
    QString countryCode() const { return m_location.countryCode; }
    QString country() const { return m_location.country; }
    QString region() const { return m_location.region; }
    QString city() const { return m_location.city; }
    double latitude() const { return m_location.latitude; }
    double longitude() const { return m_location.longitude; }
    QString timezone() const { return m_location.timezone; }
    QString latitudeText() const { return decimalText(m_location.latitude); }
    QString longitudeText() const { return decimalText(m_location.longitude); }

    static QString decimalText(double value) { return GeoLocation::decimalText(value); }

    // Placeholders first, then the question to the service; the refresh button runs it.
    Q_INVOKABLE void initLocation();

signals:
    void locationChanged();

protected:
    void onReady() override;

private:
    void showPlaceholders();
    void takeAnswer(const HttpValue &body);

    GeoLocation m_location;
};
