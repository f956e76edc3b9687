#pragma once
#include <QStringList>

class SingleInstance;
class VpnConnection;

// The program's command line: `velmora-vpn <command>` and `--import FILE` for scripts and
// terminals, and the answers that need no window (--help, --version, --show-settings).
namespace CommandLine {
// Whether these arguments (the program's, its own path first) are for the command line
// rather than the window. Decided before any application object is made, so that a
// terminal without a display is enough.
bool wanted(const QStringList &arguments);
// Runs it in a plain application object and returns the exit code.
int run(int argc, char *argv[]);
// "velmora-vpn 1.4.0 (profile Example provider)": which deployment this is.
QString versionLine();
// The window's side: commands handed to it are carried out with its connection.
void serve(SingleInstance *instance, VpnConnection *vpn);
}  // namespace CommandLine
