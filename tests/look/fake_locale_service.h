#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QStringList>

// Stands in for systemd's locale service: holds "Locale" (assignments such as
// "LANG=de_DE.UTF-8") and announces a change either with the new value or, as some
// services do, by invalidating the property so that clients read it again.
class FakeLocaleService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.locale1")
    Q_PROPERTY(QStringList Locale READ locale)

public:
    FakeLocaleService(QDBusConnection bus, QStringList locale);
    bool isRegistered() const { return m_registered; }
    QStringList locale() const { return m_locale; }

    enum class Announce { WithValue, Invalidate };
    void setLocale(const QStringList &locale, Announce announce);

private:
    QDBusConnection m_bus;
    QStringList m_locale;
    bool m_registered = false;
};
