#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>

// Stands in for the desktop portal's settings: answers Read for the appearance's
// "color-scheme" and sends SettingChanged when the test changes it.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    FakePortal(QDBusConnection bus, uint colorScheme);
    bool isRegistered() const { return m_registered; }
    void setColorScheme(uint colorScheme);

public slots:
    QDBusVariant Read(const QString &settingNamespace, const QString &key);

private:
    QDBusConnection m_bus;
    uint m_colorScheme;
    bool m_registered = false;
};
