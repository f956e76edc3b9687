#pragma once
#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A D-Bus daemon of the test's own, so that stand-ins for the desktop's services can own
// their well-known names without touching the machine's buses.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();

    bool isRunning() const { return !m_address.isEmpty(); }
    // A new connection to the bus under the given name (each one is a separate peer).
    QDBusConnection connect(const QString &name) const;

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};
