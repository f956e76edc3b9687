#include "firewall.h"

#include "firewall_applier.h"

#include "system_command.h"

namespace {
const QString nftCommand = QStringLiteral("nft");

QString load(const QString &ruleset)
{
    const CommandResult r = runCommandWithInput(nftCommand, {QStringLiteral("-f"), QStringLiteral("-")},
                                                ruleset.toUtf8());
    return r.ok ? QString() : QStringLiteral("cannot set the firewall: %1").arg(r.error);
}
}  // namespace

QString Firewall::apply(const FirewallPolicy &policy)
{
    return load(FirewallRules::transaction(policy));
}

QString Firewall::remove()
{
    return load(FirewallRules::removal());
}

bool Firewall::isPresent()
{
    return runCommand(
               nftCommand,
               {QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"), FirewallRules::tableName})
        .ok;
}

QString NftFirewallApplier::apply(const FirewallPolicy &policy)
{
    return Firewall::apply(policy);
}
