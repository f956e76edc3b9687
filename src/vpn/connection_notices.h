#pragma once
#include <QMap>
#include <QObject>
#include <chrono>
#include <memory>

#include "vpn_connection.h"

class ConnectionSettings;
class DesktopNotifications;

// Tells the desktop what happened to a connection the user did not just ask about: lost,
// back, switched to another server, internet blocked while it is down. At most one notice
// of each kind a minute, none when the user turned them off.
class ConnectionNotices : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds sameKindInterval{60000};

    ConnectionNotices(VpnConnection *connection, std::unique_ptr<DesktopNotifications> desktop, QObject *parent);
    ~ConnectionNotices() override;

private:
    void tell(VpnConnection::Event event, const QString &serverLabel);

    ConnectionSettings *m_settings;
    std::unique_ptr<DesktopNotifications> m_desktop;
    QMap<VpnConnection::Event, std::chrono::milliseconds> m_lastShown;  // on the tickers' clock
};
