#pragma once

#include "firewall_rules.h"

#include <QString>

// Loads the service's table into the kernel of this network namespace with one `nft -f -`
// run (one transaction), the ruleset on nft's standard input. No other table is touched.
namespace Firewall {
// Returns an error text, or an empty string once the kernel holds exactly this policy.
// tableAbsent: the last load removed the table, so it is made without deleting anything
// (FirewallRules::creation), the quick transaction a connect needs.
QString apply(const FirewallPolicy &policy, bool tableAbsent = false);
// Removes the table (nothing to do when there is none).
QString remove();
// Whether the table exists right now.
bool isPresent();
}  // namespace Firewall
