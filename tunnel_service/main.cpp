// velmora-tunnel-service: the privileged half of the VPN. It brings WireGuard tunnels up
// and down on request of the desktop program, which itself runs without privileges.

#include "control_server.h"
#include "descriptor_limit.h"
#include "firewall_keeper.h"
#include "leak_protection.h"
#include "leftovers.h"
#include "log_output.h"
#include "network_monitor.h"
#include "resolv_conf.h"
#include "safe_path.h"
#include "sleep_monitor.h"
#include "split_tunnel.h"
#include "termination_signals.h"
#include "tunnel_controller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <grp.h>
#include <memory>
#include <optional>
#include <vector>

namespace {
// What the command line asks for. With resetFirewall or applyIntent set, the socket, the allowed
// callers and the handshake timeout stay at the defaults given here, because parsing stops before
// them.
struct Options {
    QString socketPath;
    QSet<uid_t> allowedUids;
    QSet<gid_t> allowedGroups;
    std::chrono::milliseconds handshakeTimeout{10000};
    QString stateDir;
    bool resetFirewall = false;
    bool applyIntent = false;
    bool forwardedBypass = false;
};

const QString defaultStateDir = QStringLiteral("/var/lib/velmora-tunnel-service");

// Ends with status 2, which sets a wrong command line apart from the 1 that main() returns for a
// failure at run time. As it does not return, the checks in parseOptions() need no else branch.
[[noreturn]] void usageError(QCommandLineParser &parser, const QString &message)
{
    std::fprintf(stderr, "%s\n\n%s", qPrintable(message), qPrintable(parser.helpText()));
    std::exit(2);
}

// A group by name or number; nullopt when this system has no such group.
std::optional<gid_t> groupId(const QString &nameOrNumber)
{
    // The number is tried first, so a group whose name is all digits is taken as an id. An id is
    // not looked up, so it is accepted even if no group on this system has it.
    bool isNumber = false;
    const uint number = nameOrNumber.toUInt(&isNumber);
    if (isNumber)
        return gid_t(number);
    const QByteArray name = nameOrNumber.toLocal8Bit();
    struct group entry {};
    struct group *found = nullptr;
    // getgrnam_r puts the strings of the entry in this buffer, so it has to live as long as the
    // entry is used; only the plain id leaves the function.
    std::vector<char> buffer(16384);
    // An unknown name is not an error to getgrnam_r: it returns 0 and leaves found null, so both
    // have to be tested.
    if (::getgrnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->gr_gid;
}

Options parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Brings WireGuard tunnels up and down for the Velmora VPN program."));
    parser.addHelpOption();
    const QCommandLineOption socket(QStringLiteral("socket"), QStringLiteral("Path of the control socket."),
                                    QStringLiteral("path"));
    const QCommandLineOption allow(QStringLiteral("allow-uid"),
                                   QStringLiteral("User id that may send commands (repeatable)."),
                                   QStringLiteral("uid"));
    const QCommandLineOption allowGroup(
        QStringLiteral("allow-group"),
        QStringLiteral("Group (name or id) whose members may send commands (repeatable); membership is read from "
                       "the caller's credentials, supplementary groups included."),
        QStringLiteral("group"));
    const QCommandLineOption handshake(
        QStringLiteral("handshake-timeout"),
        QStringLiteral("Seconds to wait for the first handshake before reporting no_connection (default 10)."),
        QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption stateDir(
        QStringLiteral("state-dir"),
        QStringLiteral("Folder for what must survive a crash: the firewall intent and the resolv.conf backup "
                       "(default %1).")
            .arg(defaultStateDir),
        QStringLiteral("path"), defaultStateDir);
    const QCommandLineOption resetFirewall(
        QStringLiteral("reset-firewall"),
        QStringLiteral("Remove the firewall table, the intent and restore resolv.conf, then exit (for uninstalling)."));
    const QCommandLineOption applyIntent(
        QStringLiteral("apply-intent"),
        QStringLiteral("Apply the firewall as last wanted and put back a resolv.conf left by a crash, then exit "
                       "(run at boot, before any network is up)."));
    const QCommandLineOption forwardedBypass(
        QStringLiteral("let-forwarded-bypass"),
        QStringLiteral("Leave forwarded traffic (containers, virtual machines, a shared connection) out of the "
                       "firewall: it then reaches the network outside the tunnel."));
    parser.addOptions({socket, allow, allowGroup, handshake, stateDir, resetFirewall, applyIntent, forwardedBypass});
    parser.process(app);

    Options options;
    options.stateDir = parser.value(stateDir);
    if (!QDir::isAbsolutePath(options.stateDir))
        usageError(parser, QStringLiteral("--state-dir needs an absolute path, not '%1'").arg(options.stateDir));
    options.resetFirewall = parser.isSet(resetFirewall);
    options.forwardedBypass = parser.isSet(forwardedBypass);
    options.applyIntent = parser.isSet(applyIntent);
    if (options.resetFirewall || options.applyIntent)
        return options;
    options.socketPath = parser.value(socket);
    if (options.socketPath.isEmpty())
        usageError(parser, QStringLiteral("--socket is required"));
    // A relative path would land wherever the service was started (often /tmp, open to all).
    if (!QDir::isAbsolutePath(options.socketPath))
        usageError(parser, QStringLiteral("--socket needs an absolute path, not '%1'").arg(options.socketPath));
    for (const QString &value : parser.values(allow)) {
        bool ok = false;
        const uint uid = value.toUInt(&ok);
        if (!ok)
            usageError(parser, QStringLiteral("--allow-uid needs a numeric user id, not '%1'").arg(value));
        options.allowedUids.insert(uid_t(uid));
    }
    for (const QString &value : parser.values(allowGroup)) {
        const auto group = groupId(value);
        if (!group)
            usageError(parser, QStringLiteral("--allow-group: there is no group '%1'").arg(value));
        options.allowedGroups.insert(*group);
    }
    if (options.allowedUids.isEmpty() && options.allowedGroups.isEmpty())
        usageError(parser, QStringLiteral("at least one --allow-uid or --allow-group is required"));
    bool ok = false;
    const double seconds = parser.value(handshake).toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 3600)
        usageError(parser, QStringLiteral("--handshake-timeout must be a number of seconds between 0 and 3600"));
    options.handshakeTimeout = std::chrono::milliseconds(qint64(seconds * 1000));
    return options;
}
struct Prepared {
    std::unique_ptr<NftFirewallApplier> firewall = std::make_unique<NftFirewallApplier>();
    std::unique_ptr<LeakProtection> leakProtection;
    std::unique_ptr<ResolvConf> resolvConf;
    bool applied = false;  // the firewall matches the intent
};

// The state folder checked, the intent applied and resolv.conf restored; nullopt when the
// state folder cannot be used.
std::optional<Prepared> prepareAsLastWanted(const Options &options)
{
    // Only root (the service) reads and writes here.
    if (const QString problem = SafePath::prepareOwnFolder(options.stateDir); !problem.isEmpty()) {
        qCritical().noquote() << "cannot use the state folder:" << problem;
        return std::nullopt;
    }
    Prepared prepared;
    prepared.leakProtection = std::make_unique<LeakProtection>(options.stateDir, prepared.firewall.get(),
                                                               options.forwardedBypass);
    prepared.resolvConf = std::make_unique<ResolvConf>(options.stateDir);
    // The table loads on the applier's thread; nothing else is under way yet to serve meanwhile.
    bool restored = false;
    QEventLoop waiting;
    prepared.leakProtection->restoreAtStart([&](const QStringList &log, bool applied) {
        for (const QString &line : log)
            qInfo().noquote() << line;
        prepared.applied = applied;
        restored = true;
        waiting.quit();
    });
    if (!restored)
        waiting.exec();
    if (const QString line = prepared.resolvConf->restore(); !line.isEmpty())
        qInfo().noquote() << "left by an earlier run:" << line;
    return prepared;
}
}  // namespace

int main(int argc, char *argv[])
{
    installLogOutput();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-tunnel-service"));
    const Options options = parseOptions(app);

    if (options.resetFirewall) {
        for (const QString &line : LeakProtection::resetAll(options.stateDir))
            qInfo().noquote() << line;
        for (const QString &line : Leftovers::removeAll())
            qInfo().noquote() << "left by an earlier run:" << line;
        return 0;
    }
    // Before anything else: the firewall as the last run meant it (blocking, if the machine
    // went down or the service was killed while the tunnel was wanted), and the machine's
    // own resolv.conf if a crash left ours.
    const auto prepared = prepareAsLastWanted(options);
    if (!prepared || options.applyIntent)
        return prepared && prepared->applied ? 0 : 1;
    LeakProtection &leakProtection = *prepared->leakProtection;
    ResolvConf &resolvConf = *prepared->resolvConf;
    // Every connection costs a descriptor, and any local user can connect.
    if (const QString line = DescriptorLimit::raise(); !line.isEmpty())
        qWarning().noquote() << line;

    // A name of the service's own shape, which Leftovers removes should a crash leave it.
    QString planeLog;
    DataPlaneChoice plane = DataPlaneChoice::forThisMachine(
        TunnelController::devicePrefix() + QStringLiteral("%1n0").arg(QCoreApplication::applicationPid()), &planeLog);
    qInfo().noquote() << planeLog;
    TunnelController controller(options.handshakeTimeout, &leakProtection, &resolvConf, std::move(plane));
#ifdef VELMORA_PROTOCOL_VERSION_FROM_ENVIRONMENT
    // The tests' build only: a service of another version ("none": one from before versions),
    // for the program's check of whom it speaks to. Release builds always answer their own.
    if (const QString asked = qEnvironmentVariable("VELMORA_TEST_PROTOCOL_VERSION"); !asked.isEmpty())
        controller.setProtocolVersion(asked == u"none" ? std::nullopt : std::optional(asked.toInt()));
#endif
    // The users' split tunnels as they chose them before, their apps followed from now on.
    SplitTunnel split(options.stateDir, AppScopeWatch::cgroup2Mount());
    for (const QString &line : split.startNotes())
        qInfo().noquote() << line;
    controller.setSplitTunnel(&split);
    // A new network or a wake-up: the tunnel is checked at once instead of by a timeout.
    NetworkMonitor network(TunnelController::devicePrefix());
    if (!network.error().isEmpty())
        qWarning().noquote() << network.error();
    QObject::connect(&network, &NetworkMonitor::changed, &controller, &TunnelController::checkTunnelSoon);
    // Another program may remove the table (an nftables reload): put back, and clients told.
    FirewallKeeper keeper(&leakProtection);
    if (!keeper.error().isEmpty())
        qWarning().noquote() << keeper.error();
    QObject::connect(&network, &NetworkMonitor::changed, &keeper, &FirewallKeeper::checkAfterNetworkChange);
    QObject::connect(&keeper, &FirewallKeeper::firewallChanged, &controller, &TunnelController::firewallChanged);
    SleepMonitor sleep;
    if (!sleep.error().isEmpty())
        qInfo().noquote() << "not following suspend and resume:" << sleep.error();
    QObject::connect(&sleep, &SleepMonitor::resumed, &controller,
                     [&controller] { controller.checkTunnelSoon(QStringLiteral("resume")); });
    ControlServer server(&controller, options.allowedUids);
    server.setAllowedGroups(options.allowedGroups);
    // Installed before listening: once clients can connect, SIGTERM must clean up.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&] {
        qInfo() << "terminating: removing the tunnel";
        controller.shutDown();
        server.flush();
        app.quit();
    });
    // A run killed without cleaning up leaves policy rules (and maybe a device) behind; they
    // go before anyone can ask for a new tunnel.
    for (const QString &line : Leftovers::removeAll())
        qInfo().noquote() << "left by an earlier run:" << line;
    if (const QString error = server.listen(options.socketPath); !error.isEmpty()) {
        qCritical().noquote() << error;
        return 1;
    }
    qInfo().noquote() << "listening on" << options.socketPath;

    return app.exec();
}
