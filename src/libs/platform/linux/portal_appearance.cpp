/*
 * Keeps one dark-or-light flag from two inputs, the portal's colour scheme and the application
 * palette. The constructor seeds the flag from the palette, subscribes to the change signal and
 * then starts an asynchronous read. The read's answer, later signals and palette events lead to
 * update(), which works the flag out again and emits darkChanged only when it flips. Without a bus
 * connection the palette alone decides and portalAnswered is not emitted.
 */
#include "platform/linux/portal_appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {
// The portal's Read wraps the value in one more variant than its signal does.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}
}  // namespace

PortalAppearance::PortalAppearance(const QDBusConnection &bus, QObject *parent)
    : SystemAppearance(parent)
    , m_bus(bus)
    , m_dark(paletteIsDark())
{
    qGuiApp->installEventFilter(this);
    if (!m_bus.isConnected())
        return;
    // Subscribing comes before reading, so a change made while the read is under way is not
    // missed.
    m_bus.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                  QString::fromLatin1(settingsInterface), QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readPortal();
}

bool PortalAppearance::paletteIsDark()
{
    // Lightness runs from 0 to 255: a window colour of #303030 (48) counts as dark, #f0f0f0 (240)
    // as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void PortalAppearance::readPortal()
{
    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                                       QString::fromLatin1(portalPath),
                                                       QString::fromLatin1(settingsInterface), QStringLiteral("Read"));
    read << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(colorSchemeKey);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // No portal, or one without the setting: the palette keeps deciding.
        if (!reply.isError() && !m_portalSignalled)
            setColorScheme(unwrapped(reply.value().variant()).toUInt());
        // Comes after the scheme is applied, so a slot that calls isDark() sees the result of the
        // read.
        emit portalAnswered();
    });
}

void PortalAppearance::onSettingChanged(const QString &settingNamespace, const QString &key, const QDBusVariant &value)
{
    if (settingNamespace != QLatin1String(appearanceNamespace) || key != QLatin1String(colorSchemeKey))
        return;
    m_portalSignalled = true;
    // A value that does not convert to a number becomes 0, NoPreference, which hands the choice
    // back to the palette.
    setColorScheme(unwrapped(value.variant()).toUInt());
}

void PortalAppearance::setColorScheme(uint scheme)
{
    m_colorScheme = scheme;
    update();
}

bool PortalAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void PortalAppearance::update()
{
    // The palette's answer stands unless the scheme is 1 or 2; 0 or an unknown value such as 3
    // leaves it unchanged.
    bool dark = paletteIsDark();
    if (m_colorScheme == PreferDark)
        dark = true;
    else if (m_colorScheme == PreferLight)
        dark = false;
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged(dark);
}

SystemAppearance *SystemAppearance::create(QObject *parent)
{
    return new PortalAppearance(QDBusConnection::sessionBus(), parent);
}
