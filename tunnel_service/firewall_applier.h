#pragma once

#include "command_worker.h"
#include "firewall_rules.h"

#include <QObject>
#include <QString>
#include <functional>

// What puts a FirewallPolicy into effect. LeakProtection decides which policy the intent
// calls for; an applier makes it so: the service's loads it into the kernel with nft,
// a test's records it.
class FirewallApplier
{
public:
    // An error text, or an empty string once the policy is in effect.
    using Done = std::function<void(const QString &error)>;

    virtual ~FirewallApplier() = default;
    // done follows on the event loop, for each policy in the order they were given (it may
    // come before this returns).
    virtual void apply(const FirewallPolicy &policy, Done done) = 0;
    // Whether the table is in effect right now (another program may have removed it), once
    // the policies given before are in effect.
    virtual void checkPresent(std::function<void(bool present)> done) = 0;
};

// The kernel's table in this network namespace, one `nft -f -` transaction per policy, run
// on a CommandWorker of its own: an nft run that hangs keeps no client waiting.
class NftFirewallApplier : public FirewallApplier
{
public:
    void apply(const FirewallPolicy &policy, Done done) override;
    void checkPresent(std::function<void(bool present)> done) override;

private:
    QObject m_context;           // the results' receiver: gone with this
    bool m_tableAbsent = false;  // the last load removed the table (unknown counts as there)
    CommandWorker m_worker;
};
