/*
 * Runs a private dbus-daemon and a python-dbusmock process on it, then joins the same bus from the
 * test under a named connection. start() must go in that order, as the mock needs the bus and the
 * test waits for the mock's name; the destructor undoes it in reverse. m_address, a socket in the
 * temporary folder, is what all sides share, and m_connectionName is how call() finds the
 * connection again.
 */
#include "dbus_mock_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

namespace {
void stop(std::unique_ptr<QProcess> &process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills after five seconds; the last wait reaps the process, so none
    // outlives the object.
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished();
    }
}
}  // namespace

DbusMockService::~DbusMockService()
{
    // The test leaves the bus before the bus goes away, and the mock is stopped while its daemon
    // still runs.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    stop(m_mock);
    stop(m_daemon);
}

QByteArray DbusMockService::addressVariable() const
{
    return m_bus == Bus::system ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
}

QString DbusMockService::start(Bus bus, const QString &templateName, const QString &busName)
{
    m_bus = bus;
    m_busName = busName;
    // A socket by path: abstract ones belong to a network namespace, and the programs under
    // test may run in another one.
    m_address = QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("bus"));
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --nofork the daemon stays the direct child of this QProcess, so stop() reaches it. The
    // printed address is its first output, and the wait below takes that as the sign that the bus
    // is up.
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                     QStringLiteral("--address=") + m_address, QStringLiteral("--print-address")});
    if (!m_daemon->waitForReadyRead(10000))
        return QStringLiteral("the private bus did not start");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the mock alone: the test's own environment is unchanged, so a program under test has
    // to be given address() under addressVariable() by its starter.
    environment.insert(QString::fromLatin1(addressVariable()), m_address);
    m_mock = std::make_unique<QProcess>();
    m_mock->setProcessEnvironment(environment);
    m_mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock->setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments = {QStringLiteral("-m"), QStringLiteral("dbusmock")};
    if (bus == Bus::system)
        arguments << QStringLiteral("--system");
    arguments << QStringLiteral("--template") << templateName << QStringLiteral("--logfile")
              << m_folder.filePath(QStringLiteral("calls.log"));
    // Debian's interpreter, where python3-dbusmock is installed.
    m_mock->start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!m_mock->waitForStarted())
        return QStringLiteral("cannot start python3-dbusmock: ") + m_mock->errorString();

    // Qt keeps connections by name for the whole process; the object's address in the name keeps
    // two live mocks of the same service apart.
    m_connectionName = QStringLiteral("mock-") + busName + QString::number(quintptr(this));
    const QDBusConnection connection = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!connection.isConnected())
        return QStringLiteral("cannot reach the private bus");
    const QDeadlineTimer deadline(15000);
    // A started interpreter has not yet loaded its template. Only the bus name shows that the mock
    // can take calls, so it is polled every 50 ms for up to 15 seconds.
    while (!connection.interface()->isServiceRegistered(busName)) {
        if (deadline.hasExpired() || m_mock->state() != QProcess::Running)
            return QStringLiteral("the %1 stand-in did not appear on the bus").arg(templateName);
        QThread::msleep(50);
    }
    return {};
}

QByteArray DbusMockService::callLog() const
{
    QFile log(m_folder.filePath(QStringLiteral("calls.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

QVariantList DbusMockService::call(const QString &path, const QString &interface, const QString &method,
                                   const QVariantList &arguments, QString *error) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_busName, path, interface, method);
    message.setArguments(arguments);
    // Looks up the connection start() made, by name, and blocks for at most ten seconds; a timeout
    // also comes back as an error message.
    const QDBusMessage reply = QDBusConnection(m_connectionName).call(message, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = reply.errorMessage();
        // A method without return values gives an empty list too, so only *error tells failure
        // from success; it is left untouched on success.
        return {};
    }
    return reply.arguments();
}
