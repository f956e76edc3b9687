#pragma once

#include "guest_vm.h"

#include <QString>

class InstalledLab;

// What the lab's leak tests of the guest share: a full tunnel (the configuration routes
// everything and names the peer's tunnel address as its DNS server), the package installed,
// a member who can connect, and the service's side of a failure told whole.
namespace FullTunnelLab {
// The member the tests connect as.
inline QString member()
{
    return QStringLiteral("alice");
}
// Before anything else on `lab`: all of the above; an error text, empty on success.
QString start(InstalledLab &lab);
// The service's log, the device, the rules and routes, its table and /etc/resolv.conf,
// printed whole (a failure's message is cut short); returns the run's own story.
QString serviceStory(InstalledLab &lab, const GuestRun &run);
// After a failed test: no tunnel and no blocking left for the next.
void leaveNothingBlocked(InstalledLab &lab);
}  // namespace FullTunnelLab
