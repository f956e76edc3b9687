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

QString Firewall::apply(const FirewallPolicy &policy, bool tableAbsent)
{
    // Should the table be there after all (another program made one of its name), the
    // creation fails as a whole and the replacement follows.
    if (tableAbsent && policy.mode != FirewallPolicy::Mode::open && load(FirewallRules::creation(policy)).isEmpty())
        return {};
    return load(FirewallRules::transaction(policy));
}

QString Firewall::remove()
{
    return load(FirewallRules::removal());
}

bool Firewall::isPresent()
{
    // Only the command's success is looked at, so a listing that fails for another reason also
    // counts as absent.
    return runCommand(
               nftCommand,
               {QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"), FirewallRules::tableName})
        .ok;
}

void NftFirewallApplier::apply(const FirewallPolicy &policy, Done done)
{
    // m_tableAbsent is the worker's alone: every load runs there, one after the other.
    m_worker.run<QString>(
        &m_context,
        [this, policy] {
            const QString error = Firewall::apply(policy, m_tableAbsent);
            m_tableAbsent = error.isEmpty() && policy.mode == FirewallPolicy::Mode::open;
            return error;
        },
        std::move(done));
}

void NftFirewallApplier::checkPresent(std::function<void(bool present)> done)
{
    m_worker.run<bool>(
        &m_context, [] { return Firewall::isPresent(); }, std::move(done));
}
