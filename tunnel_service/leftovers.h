#pragma once

#include <QString>
#include <QStringList>

// What an earlier run of this service can leave behind when it is killed without a chance
// to clean up (SIGKILL, a crash): policy rules of a full tunnel, and — if its wireguard-go
// did not exit either — a device and a UAPI socket. Only what carries this service's marks
// is touched: rules tagged with ruleProtocol, devices and sockets named vm<pid>n<counter>
// whose service process is gone.
namespace Leftovers {
// The routing protocol number this service tags its policy rules with ("V").
constexpr int ruleProtocol = 86;

// Whether a device or socket name is one of ours whose service is no longer running.
bool isOrphanedName(const QString &interfaceName);
// The preferences of our rules in `ip rule show` output, one per rule.
QList<int> ownRulePreferences(const QString &ruleListing);

// Removes all of it from this network namespace and the shared socket folder; returns a
// line per removal for the log.
QStringList removeAll();
}  // namespace Leftovers
