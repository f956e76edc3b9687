/*
 * Puts a locale object on the given bus under the service's name and lets a test change its value,
 * sending the D-Bus signal that tells clients of the change.
 */
#include "fake_locale_service.h"

#include <QDBusMessage>

#include "look/system_locale.h"

FakeLocaleService::FakeLocaleService(QDBusConnection bus, QStringList locale)
    : m_bus(bus)
    , m_locale(std::move(locale))
{
    m_registered = m_bus.registerObject(QString::fromLatin1(SystemLocale::localePath), this,
                                        QDBusConnection::ExportAllProperties)
        && m_bus.registerService(QString::fromLatin1(SystemLocale::localeService));
}

void FakeLocaleService::setLocale(const QStringList &locale, Announce announce)
{
    // The value changes before the signal goes out, so a client that reads the property again
    // after an invalidation gets the new locale.
    m_locale = locale;
    QDBusMessage changed = QDBusMessage::createSignal(QString::fromLatin1(SystemLocale::localePath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
    QVariantMap values;
    QStringList invalidated;
    if (announce == Announce::WithValue)
        values.insert(QStringLiteral("Locale"), locale);
    else
        invalidated << QStringLiteral("Locale");
    changed << QString::fromLatin1(SystemLocale::localeInterface) << values << invalidated;
    m_bus.send(changed);
}
