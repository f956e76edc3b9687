#pragma once
#include <QCoroTask>
#include <QString>

#include "leak_check_result.h"

class VpnConnection;

// "Check for leaks": with the tunnel up, asks the tunnel service to send its probes outside
// the tunnel and count what got out, asks the IP-location service which address it sees,
// and, when the operator's profile names a leak-check zone, which resolver carried a DNS
// question. The three run side by side. The last result is kept for the diagnostics report
// (a file of the user's own: it holds the addresses seen).
namespace LeakCheck {
QCoro::Task<LeakCheckResult> run(VpnConnection *vpn);

// The last check's text as the report shows it; empty when none was made.
QString lastText();
// Where it is kept: leak-check.txt in the application-data folder, beside the debug log.
QString lastFilePath();
}  // namespace LeakCheck
