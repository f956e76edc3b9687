/*
 * Turns connection events into desktop notifications. The constructor subscribes tell() to the
 * connection, and an event must then pass the user's switch and a minimum interval for its kind
 * before its translated text is shown.
 */
#include "connection_notices.h"

#include "connection_settings.h"
#include "messages.h"
#include "platform/desktop_notifications.h"
#include "ticker.h"

namespace {
QString catalogueKey(VpnConnection::Event event)
{
    switch (event) {
    case VpnConnection::Event::lost:
        return QStringLiteral("notice_tunnel_lost");
    case VpnConnection::Event::reconnected:
        return QStringLiteral("notice_tunnel_back");
    case VpnConnection::Event::switched:
        return QStringLiteral("notice_tunnel_switched");
    case VpnConnection::Event::blocked:
        return QStringLiteral("notice_tunnel_blocked");
    case VpnConnection::Event::trying:
        return QStringLiteral("tunnel_trying_server");  // the page's words: what is being done
    }
    return {};
}
}  // namespace

ConnectionNotices::ConnectionNotices(VpnConnection *connection, std::unique_ptr<DesktopNotifications> desktop,
                                     QObject *parent)
    : QObject(parent)
    , m_settings(connection->settings())
    , m_desktop(std::move(desktop))
{
    connect(connection, &VpnConnection::connectionEvent, this, &ConnectionNotices::tell);
}

// Defaulted here because the header only forward-declares DesktopNotifications, and unique_ptr
// needs the complete type to delete it.
ConnectionNotices::~ConnectionNotices() = default;

void ConnectionNotices::tell(VpnConnection::Event event, const QString &serverLabel)
{
    if (!m_settings->desktopNotifications() || !m_desktop)
        return;
    const auto now = Ticker::now();
    const auto last = m_lastShown.constFind(event);
    // Measured from the last notice shown, so dropped events do not prolong the silence: after one
    // at 0 ms, another of its kind at 59999 ms is dropped and one at 60000 ms is shown.
    if (last != m_lastShown.cend() && now - *last < sameKindInterval)
        return;
    m_lastShown.insert(event, now);
    m_desktop->show(translated(QStringLiteral("appName")), translated(catalogueKey(event), serverLabel));
}
