#include "freedesktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

std::unique_ptr<DesktopNotifications> DesktopNotifications::create()
{
    return std::make_unique<FreedesktopNotifications>();
}

void FreedesktopNotifications::show(const QString &title, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // desktop's own). Services that read markup in the body would take < and & as markup.
    call << QStringLiteral("Velmora VPN") << 0U << QStringLiteral("velmora-vpn") << title << body.toHtmlEscaped()
         << QStringList() << QVariantMap() << -1;
    bus.asyncCall(call);
}
