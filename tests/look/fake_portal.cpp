/*
 * Serves one colour scheme value on the bus: clients fetch it through Read and hear of later
 * changes by signal, both fed from the same stored number.
 */
#include "fake_portal.h"

#include <QDBusMessage>

#include "platform/linux/portal_appearance.h"

FakePortal::FakePortal(QDBusConnection bus, uint colorScheme)
    : m_bus(bus)
    , m_colorScheme(colorScheme)
{
    m_registered = m_bus.registerObject(QString::fromLatin1(PortalAppearance::portalPath), this,
                                        QDBusConnection::ExportAllSlots)
        && m_bus.registerService(QString::fromLatin1(PortalAppearance::portalService));
}

QDBusVariant FakePortal::Read(const QString &settingNamespace, const QString &key)
{
    if (settingNamespace != QLatin1String(PortalAppearance::appearanceNamespace)
        || key != QLatin1String(PortalAppearance::colorSchemeKey)) {
        // The error reply takes the place of the normal answer, so the empty variant returned next
        // never reaches the caller.
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
        return {};
    }
    // Like the real portal, Read answers a variant that holds the value's variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
}

void FakePortal::setColorScheme(uint colorScheme)
{
    m_colorScheme = colorScheme;
    QDBusMessage changed = QDBusMessage::createSignal(QString::fromLatin1(PortalAppearance::portalPath),
                                                      QString::fromLatin1(PortalAppearance::settingsInterface),
                                                      QStringLiteral("SettingChanged"));
    // The signal wraps the number in one variant, whereas Read nests two, so a client has to
    // unwrap them differently.
    changed << QString::fromLatin1(PortalAppearance::appearanceNamespace)
            << QString::fromLatin1(PortalAppearance::colorSchemeKey) << QVariant::fromValue(QDBusVariant(colorScheme));
    m_bus.send(changed);
}
