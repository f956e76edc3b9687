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

void NftFirewallApplier::apply(const FirewallPolicy &policy, Done done)
{
    m_worker.run<QString>(
        &m_context, [policy] { return Firewall::apply(policy); }, std::move(done));
}

void NftFirewallApplier::checkPresent(std::function<void(bool present)> done)
{
    m_worker.run<bool>(
        &m_context, [] { return Firewall::isPresent(); }, std::move(done));
}
