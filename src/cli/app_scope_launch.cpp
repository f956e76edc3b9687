/*
 * Starts a command in a systemd scope of its own by moving this process there first and then
 * replacing it with the command. run() registers the D-Bus types, finds the user's bus, asks
 * systemd for a transient unit that holds this process's pid, waits until the kernel shows the
 * process in that unit, and hands over to become(). The order matters: the exec must come last, as
 * nothing of this program runs after it. Each failure before that prints a message and returns an
 * exit code.
 */
#include "app_scope_launch.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "base/app_settings.h"
#include "command_request.h"
#include "tunnel_protocol.h"

namespace {
const QString systemdService = QStringLiteral("org.freedesktop.systemd1");
const QString systemdPath = QStringLiteral("/org/freedesktop/systemd1");
const QString managerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");

// One (sv) of a unit's properties, and one (sa(sv)) of the auxiliary units (none here).
struct UnitProperty {
    QString name;
    QDBusVariant value;
};
struct AuxiliaryUnit {
    QString name;
    QList<UnitProperty> properties;
};
}  // namespace

// The macro specialises a Qt template and must stand at global scope, so the unnamed namespace is
// closed before it and opened again after it.
Q_DECLARE_METATYPE(UnitProperty)
Q_DECLARE_METATYPE(AuxiliaryUnit)

namespace {
// The order of the fields is the wire format: a text and then a variant inside one structure give
// the signature (sv) that systemd expects.
QDBusArgument &operator<<(QDBusArgument &argument, const UnitProperty &property)
{
    argument.beginStructure();
    argument << property.name << property.value;
    argument.endStructure();
    return argument;
}

// qDBusRegisterMetaType() needs both directions, so the reading operator exists although run()
// only sends these types.
const QDBusArgument &operator>>(const QDBusArgument &argument, UnitProperty &property)
{
    argument.beginStructure();
    argument >> property.name >> property.value;
    argument.endStructure();
    return argument;
}

// The nested list is written by the operator for UnitProperty above, which gives (sa(sv)).
QDBusArgument &operator<<(QDBusArgument &argument, const AuxiliaryUnit &unit)
{
    argument.beginStructure();
    argument << unit.name << unit.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, AuxiliaryUnit &unit)
{
    argument.beginStructure();
    argument >> unit.name >> unit.properties;
    argument.endStructure();
    return argument;
}

void say(const QString &text)
{
    // Goes to standard error, which leaves standard output to COMMAND alone.
    std::fputs(("velmora-vpn: " + text + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The user's own bus, where their systemd listens: the session bus of the environment, or
// the one systemd makes in the runtime folder when the environment names none.
QDBusConnection userBus()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected())
        return session;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // Hands back the unconnected session bus; run() tests isConnected() and reports it.
    if (runtime.isEmpty())
        return session;
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=") + QString::fromLocal8Bit(runtime)
                                             + QStringLiteral("/bus"),
                                         QStringLiteral("velmora-user-bus"));
}

// Whether this process is in the scope now: systemd moves it when the unit's job runs.
bool inScope(const QString &unit)
{
    QFile cgroup(QStringLiteral("/proc/self/cgroup"));
    if (!cgroup.open(QIODevice::ReadOnly))
        return false;
    // The file holds the path of the process's control group, which ends in the unit's name once
    // the move is done. The slash in front makes the match start at a whole path component.
    return QString::fromUtf8(cgroup.readAll()).contains(u'/' + unit);
}

[[noreturn]] void become(const QStringList &command)
{
    // These arrays own the characters that argv points into, so the list is filled completely
    // before the first pointer is taken and lives until the exec.
    std::vector<QByteArray> bytes;
    bytes.reserve(command.size());
    for (const QString &argument : command)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    // execvp() finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    // Reached only when execvp() failed. errno is saved at once, because building the message may
    // overwrite it.
    const int error = errno;
    say(QStringLiteral("cannot run %1: %2").arg(command.first(), QString::fromLocal8Bit(std::strerror(error))));
    // Ends the process without destructors or exit handlers, which is how the function keeps its
    // promise not to return.
    std::_Exit(AppScopeLaunch::notRunnable);
}
}  // namespace

QString AppScopeLaunch::unitName(const QString &kind)
{
    // app-<launcher>-<random>.scope, the dash inside the launcher's name escaped as systemd does.
    const QString launcher = kind == include ? TunnelProtocol::SplitLauncher::include
                                             : TunnelProtocol::SplitLauncher::exclude;
    // The random part always has 16 hexadecimal digits: 0x2a becomes 000000000000002a.
    return QStringLiteral("app-%1-%2.scope")
        .arg(QString(launcher).replace(u'-', QStringLiteral("\\x2d")),
             QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0'));
}

bool AppScopeLaunch::wanted(const QStringList &arguments)
{
    // Only what stands before the first "--" is looked at. For velmora-vpn exclude -- firefox,
    // dashes is 2 and mid(1, 1) leaves just "exclude". Without "--" the whole line is searched, so
    // that "exclude firefox" still counts as a launch and gets the launch's own usage message.
    const qsizetype dashes = arguments.indexOf(QStringLiteral("--"));
    const QStringList before = dashes < 0 ? arguments.mid(1) : arguments.mid(1, dashes - 1);
    const QStringList rest = AppSettings::withoutSettingOptions(before);
    return !rest.isEmpty() && (rest.first() == exclude || rest.first() == include);
}

int AppScopeLaunch::run(const QString &kind, const QStringList &command)
{
    if (command.isEmpty() || command.first().isEmpty()) {
        say(QStringLiteral("%1 takes the command to run after --: velmora-vpn %1 -- firefox").arg(kind));
        return CommandExit::usage;
    }
    // The types must be known to Qt D-Bus before a message that carries them is sent, the lists as
    // well as their elements.
    qDBusRegisterMetaType<UnitProperty>();
    qDBusRegisterMetaType<QList<UnitProperty>>();
    qDBusRegisterMetaType<AuxiliaryUnit>();
    qDBusRegisterMetaType<QList<AuxiliaryUnit>>();
    qDBusRegisterMetaType<QList<uint>>();

    const QDBusConnection bus = userBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(systemdService)) {
        say(QStringLiteral("no systemd of your own answers on your session bus, so %1 cannot start %2 apart: the "
                           "desktop session must run under systemd (a login through a display manager does)")
                .arg(kind, command.first()));
        return CommandExit::failed;
    }
    const QString unit = unitName(kind);
    const QList<UnitProperty> properties{
        {QStringLiteral("PIDs"), QDBusVariant(QVariant::fromValue(QList<uint>{uint(::getpid())}))},
        {QStringLiteral("Description"),
         QDBusVariant(QStringLiteral("%1 started by velmora-vpn %2").arg(command.first(), kind))},
        // Gone once COMMAND and what it started have ended, failed or not.
        {QStringLiteral("CollectMode"), QDBusVariant(QStringLiteral("inactive-or-failed"))},
    };
    QDBusMessage call = QDBusMessage::createMethodCall(systemdService, systemdPath, managerInterface,
                                                       QStringLiteral("StartTransientUnit"));
    // The mode "fail" makes systemd refuse the request when it conflicts with a job already
    // queued, instead of replacing that job.
    call << unit << QStringLiteral("fail") << QVariant::fromValue(properties)
         << QVariant::fromValue(QList<AuxiliaryUnit>());
    // A good reply only says that the job is queued, hence the wait for the scope below. The call
    // itself blocks for at most 10 seconds.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        say(QStringLiteral("your systemd did not start the scope for %1: %2")
                .arg(command.first(), reply.errorMessage()));
        return CommandExit::failed;
    }
    // The job moves this process into the scope; sockets made before that would be caught
    // by nothing, so COMMAND starts only once it is there.
    const QDeadlineTimer deadline(5000);
    // Looks every 10 ms, for about 5 seconds at most.
    while (!inScope(unit)) {
        if (deadline.hasExpired()) {
            say(QStringLiteral("your systemd did not move %1 into its scope in time").arg(command.first()));
            return CommandExit::failed;
        }
        QThread::msleep(10);
    }
    // Does not return, so the function needs no exit code here.
    become(command);
}
