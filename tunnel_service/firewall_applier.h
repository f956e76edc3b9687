#pragma once

#include "firewall_rules.h"

#include <QString>

// What puts a FirewallPolicy into effect. LeakProtection decides which policy the intent
// calls for; an applier makes it so: the service's loads it into the kernel with nft,
// a test's records it.
class FirewallApplier
{
public:
    virtual ~FirewallApplier() = default;
    // Returns an error text, or an empty string once this policy is in effect.
    virtual QString apply(const FirewallPolicy &policy) = 0;
};

// The kernel's table in this network namespace, one `nft -f -` transaction per policy.
class NftFirewallApplier : public FirewallApplier
{
public:
    QString apply(const FirewallPolicy &policy) override;
};
