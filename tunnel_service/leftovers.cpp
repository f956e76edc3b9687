/*
 * Finds and removes what a killed run left in the system: network devices, policy rules and UAPI
 * sockets. Devices and sockets are recognised by a name that carries the pid of the service that
 * made them, and go only when that pid no longer belongs to a running service. Rules carry no pid,
 * just the protocol tag, so those of a service that is still running would go as well; removeAll()
 * therefore belongs before a tunnel is brought up or after its service has ended.
 */
#include "leftovers.h"

#include "system_command.h"
#include "uapi_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString ipCommand = QStringLiteral("ip");
// The kernel cuts a process's name to 15 characters.
const QByteArray serviceCommName = "velmora-tunnel-";

// A service with this pid is running (this very process included).
bool serviceRunning(qint64 pid)
{
    // Answered without looking at the process name, so this run's own devices count as in use
    // whatever its executable is called.
    if (pid == QCoreApplication::applicationPid())
        return true;
    // The pid alone proves little, since the kernel may have given it to another program by now. A
    // file that cannot be opened, as for a pid that has ended, counts as not running.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(serviceCommName);
}

// Deletes this service's rules of one address family, given as ip's own option -4 or -6, and
// returns a log line for each attempt.
QStringList removeRules(const QString &family)
{
    QStringList removed;
    // A listing is re-read after each deletion; the bound only guards against a rule that
    // will not go.
    for (int round = 0; round < 64; ++round) {
        const CommandResult listing = runCommand(ipCommand, {family, QStringLiteral("rule"), QStringLiteral("show")});
        const QList<int> preferences = Leftovers::ownRulePreferences(listing.output);
        if (!listing.ok || preferences.isEmpty())
            break;
        // Several rules may share a preference; each round deletes one and the next listing shows
        // what is left.
        const QString preference = QString::number(preferences.first());
        // The protocol makes the kernel delete only our rule at that preference.
        const CommandResult r = runCommand(ipCommand,
                                           {family, QStringLiteral("rule"), QStringLiteral("delete"),
                                            QStringLiteral("pref"), preference, QStringLiteral("protocol"),
                                            QString::number(Leftovers::ruleProtocol)});
        if (!r.ok) {
            // Going on would be pointless: the same rule would head the next listing and fail
            // again.
            removed << QStringLiteral("could not remove policy rule %1 (%2): %3").arg(preference, family, r.error);
            break;
        }
        removed << QStringLiteral("removed policy rule %1 (%2)").arg(preference, family);
    }
    return removed;
}

QStringList removeDevices()
{
    QStringList removed;
    // With -o each link takes a single line, which the splitting below relies on.
    const CommandResult links = runCommand(ipCommand,
                                           {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show")});
    for (const QString &line : links.output.split(u'\n', Qt::SkipEmptyParts)) {
        // From "7: vm4321n1@if2: <UP>" the second field is " vm4321n1@if2"; trimming it and
        // cutting at the @ leaves vm4321n1.
        const QString name = line.section(u':', 1, 1).trimmed().section(u'@', 0, 0);
        if (!Leftovers::isOrphanedName(name))
            continue;
        // Its wireguard-go, if still there, loses the device and exits.
        const CommandResult r = runCommand(
            ipCommand, {QStringLiteral("link"), QStringLiteral("delete"), QStringLiteral("dev"), name});
        removed << (r.ok ? QStringLiteral("removed device %1").arg(name)
                         : QStringLiteral("could not remove device %1: %2").arg(name, r.error));
    }
    return removed;
}

QStringList removeSockets()
{
    QStringList removed;
    // The name x serves only to learn which folder the sockets are in.
    const QFileInfo example(UapiClient::socketPathFor(QStringLiteral("x")));
    const QDir folder = example.dir();
    // A socket is not a regular file, so QDir::Files alone would leave it out; QDir::System brings
    // it in.
    for (const QString &file : folder.entryList({QStringLiteral("*.sock")}, QDir::System | QDir::Files)) {
        // Takes off the five characters of ".sock", leaving the device name.
        const QString name = file.chopped(5);
        if (Leftovers::isOrphanedName(name) && QFile::remove(folder.filePath(file)))
            removed << QStringLiteral("removed socket %1").arg(folder.filePath(file));
    }
    return removed;
}
}  // namespace

bool Leftovers::isOrphanedName(const QString &interfaceName)
{
    // Anchored at both ends, so a name that merely contains the pattern is left alone. For
    // vm4321n1 the captured pid is 4321; ten digits can exceed an int, hence the conversion to a
    // 64-bit number.
    static const QRegularExpression ours(QStringLiteral("^vm([0-9]{1,10})n[0-9]{1,5}$"));
    const QRegularExpressionMatch match = ours.match(interfaceName);
    return match.hasMatch() && !serviceRunning(match.captured(1).toLongLong());
}

QList<int> Leftovers::ownRulePreferences(const QString &ruleListing)
{
    // "32765:\tnot from all fwmark 0xca6c lookup 51820 proto 86"
    const QString tag = QStringLiteral(" proto %1").arg(ruleProtocol);
    QList<int> preferences;
    for (const QString &line : ruleListing.split(u'\n', Qt::SkipEmptyParts)) {
        const QString rule = line.trimmed();
        // The tag must end the line or be followed by a space, otherwise "proto 860" would pass
        // for 86.
        if (!rule.endsWith(tag) && !rule.contains(tag + u' '))
            continue;
        bool ok = false;
        // The preference is the text before the first colon, 32765 in the example above; a line
        // without a number there is skipped.
        const int preference = rule.section(u':', 0, 0).toInt(&ok);
        if (ok)
            preferences << preference;
    }
    return preferences;
}

QStringList Leftovers::removeAll()
{
    // Devices first: their wireguard-go then exits and takes its socket.
    return removeDevices() + removeRules(QStringLiteral("-4")) + removeRules(QStringLiteral("-6")) + removeSockets();
}
