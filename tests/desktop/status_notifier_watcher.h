#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

// A stand-in for the desktop panel's org.kde.StatusNotifierWatcher on a private session bus:
// it says a tray host is there and records the items that register with it, as a panel
// (KDE, LXQt, GNOME with the AppIndicator extension) would.
class StatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    // Registered items: the service name each gave, with the bus name that sent it.
    struct Item {
        QString service;
        QString sender;
    };

    bool start()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                      | QDBusConnection::ExportAllSignals)
            && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    // The panel goes away (its items with it).
    void stop()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        registered.clear();
    }

    bool isHostRegistered() const { return true; }
    QStringList items() const
    {
        QStringList names;
        for (const Item &item : registered)
            names << item.service;
        return names;
    }
    int protocolVersion() const { return 0; }

    QList<Item> registered;

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        registered.append({service, message().service()});
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();
};
