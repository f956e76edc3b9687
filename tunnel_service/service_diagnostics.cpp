/*
 * Collects a snapshot of the tunnel's state for troubleshooting, in two steps. runTools asks the
 * system's network tools and keeps their answers as text; collect then joins that text with the
 * caller's status, the state of resolv.conf and the recent log lines into one JSON object. Where
 * outputOf runs a tool that fails, the error in parentheses takes the place of its output, so the
 * rest is still gathered.
 */
#include "service_diagnostics.h"

#include "firewall.h"
#include "firewall_rules.h"
#include "log_output.h"
#include "resolv_conf.h"
#include "system_command.h"
#include "tunnel_protocol.h"

#include <QFile>
#include <QJsonArray>

using namespace TunnelProtocol;

namespace {
QString capped(const QString &text)
{
    // The marker is added after the cut, so a shortened text ends up slightly longer than
    // textLimit.
    return text.size() > ServiceDiagnostics::textLimit
        ? text.left(ServiceDiagnostics::textLimit) + QStringLiteral("\n[cut]\n")
        : text;
}

// A tool's output, or why there is none.
QString outputOf(const QString &program, const QStringList &arguments)
{
    const CommandResult result = runCommand(program, arguments);
    return capped(result.ok ? result.output : QStringLiteral("(%1)").arg(result.error));
}

QString firewallTable()
{
    // Asked first, so that a missing table reads as a plain statement and not as an error from
    // nft.
    if (!Firewall::isPresent())
        return QStringLiteral("(no table: nothing is blocked)");
    return outputOf(
        QStringLiteral("nft"),
        {QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"), FirewallRules::tableName});
}

// The routes of every table that go through one of the service's devices.
QString serviceRoutes(const QString &devicePrefix)
{
    QStringList lines;
    for (const QString &family : {QStringLiteral("-4"), QStringLiteral("-6")}) {
        const CommandResult result = runCommand(
            QStringLiteral("ip"),
            {family, QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"), QStringLiteral("all")});
        for (const QString &line : result.output.split(u'\n', Qt::SkipEmptyParts)) {
            // Matches by prefix: with "tun", a line containing " dev tun0" is kept and one with "
            // dev eth0" is dropped.
            if (line.contains(QStringLiteral(" dev ") + devicePrefix))
                lines << line;
        }
    }
    // One cap covers both families together, with the IPv4 routes first, so a long list loses its
    // IPv6 end.
    return capped(lines.join(u'\n'));
}

QJsonObject dnsState(const ResolvConf &resolvConf, const QString &resolvedOutput)
{
    const bool resolved = ResolvConf::resolvedIsRunning();
    const QString text = resolvConf.currentText();
    // A backup on disk is what counts as replaced, so one left by a crash or a failed restore
    // shows here too.
    QJsonObject dns{
        {Diagnostics::dnsManager, resolved ? QStringLiteral("systemd-resolved") : QStringLiteral("resolv.conf")},
        {Diagnostics::dnsReplaced, resolvConf.hasBackup()},
        {Diagnostics::resolvConf, text}};
    // Checked anew here: if resolved came up after runTools, this field is present but empty.
    if (resolved)
        dns.insert(Diagnostics::resolved, resolvedOutput);
    return dns;
}
}  // namespace

ServiceDiagnostics::ToolOutput ServiceDiagnostics::runTools(const QString &devicePrefix)
{
    ToolOutput tools;
    tools.firewall = firewallTable();
    tools.routes = serviceRoutes(devicePrefix);
    // Each family is capped by itself, so a long IPv4 list cannot push out the IPv6 rules.
    tools.rules = outputOf(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("rule"), QStringLiteral("show")})
        + outputOf(QStringLiteral("ip"), {QStringLiteral("-6"), QStringLiteral("rule"), QStringLiteral("show")});
    if (ResolvConf::resolvedIsRunning())
        tools.resolved = outputOf(QStringLiteral("resolvectl"), {QStringLiteral("dns")});
    return tools;
}

QJsonObject ServiceDiagnostics::collect(const QJsonObject &status, const ResolvConf &resolvConf,
                                        const ToolOutput &tools)
{
    // Stage and data plane are reported on their own, so they leave this copy; whatever else the
    // status holds passes through unchanged.
    QJsonObject figures = status;
    figures.remove(Status::stage);
    figures.remove(Status::dataPlane);
    return {{Diagnostics::stage, status.value(Status::stage)},
            {Diagnostics::dataPlane, status.value(Status::dataPlane)},
            {Diagnostics::figures, figures},
            {Diagnostics::firewall, tools.firewall},
            {Diagnostics::routes, tools.routes},
            {Diagnostics::rules, tools.rules},
            {Diagnostics::dns, dnsState(resolvConf, tools.resolved)},
            {Diagnostics::log, QJsonArray::fromStringList(recentLogLines())}};
}
