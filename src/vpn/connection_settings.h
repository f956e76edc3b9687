#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The settings page's switches for what happens when a connection is lost, kept in the
// preference store: whether the program may switch to another server, and whether the
// desktop is told through notifications.
class ConnectionSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the VPN connection")
    // "Switch servers when the connection is lost": after the same server was tried again.
    Q_PROPERTY(bool switchServersWhenLost READ switchServersWhenLost WRITE setSwitchServersWhenLost NOTIFY changed)
    // "Desktop notifications": lost, reconnected, switched, blocked.
    Q_PROPERTY(bool desktopNotifications READ desktopNotifications WRITE setDesktopNotifications NOTIFY changed)

public:
    explicit ConnectionSettings(QObject *parent = nullptr);

    bool switchServersWhenLost() const { return m_switchServersWhenLost; }
    bool desktopNotifications() const { return m_desktopNotifications; }
    void setSwitchServersWhenLost(bool allowed);
    void setDesktopNotifications(bool shown);

    // Reads the stored choice (the store must be open); changes are stored from then on.
    void load();

signals:
    void changed();

private:
    void store();

    bool m_switchServersWhenLost = true;
    bool m_desktopNotifications = true;
    bool m_loaded = false;
};
