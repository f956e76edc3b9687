#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A desktop or system service stood in for by python-dbusmock's template (logind, the
// notification daemon) on a private bus of its own, for the life of this object. Programs
// under test reach it through the bus address (DBUS_SYSTEM_BUS_ADDRESS or
// DBUS_SESSION_BUS_ADDRESS); the test reaches it through call().
class DbusMockService
{
public:
    enum class Bus { system, session };

    DbusMockService() = default;
    ~DbusMockService();
    DbusMockService(const DbusMockService &) = delete;
    DbusMockService &operator=(const DbusMockService &) = delete;

    // Starts the bus and the template; returns an error text, or empty once `busName` is on the bus.
    QString start(Bus bus, const QString &templateName, const QString &busName);
    QString address() const { return m_address; }
    // The environment variable a program reads the address from.
    QByteArray addressVariable() const;

    // Every method call the mock took, one line each ("<time> Notify 'arg' …"), as dbusmock logs them.
    QByteArray callLog() const;

    // Calls a method of the mock (its org.freedesktop.DBus.Mock interface included) and
    // returns the reply's arguments, or an error text in *error.
    QVariantList call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments, QString *error = nullptr) const;

private:
    QTemporaryDir m_folder;
    QString m_address;
    QString m_connectionName;
    Bus m_bus = Bus::session;
    QString m_busName;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_mock;
};
