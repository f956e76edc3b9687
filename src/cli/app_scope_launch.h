#pragma once
#include <QString>
#include <QStringList>

// `velmora-vpn exclude -- COMMAND…` and `velmora-vpn include -- COMMAND…`: COMMAND runs in a
// transient systemd scope of the user's own, named app-velmora\x2dexclude-<random>.scope
// (or …include…), which the tunnel service takes as outside the tunnel (or as a chosen app)
// whatever the split tunnel's list says. Asked of the user's systemd over D-Bus
// (StartTransientUnit with this process's pid, as `systemd-run --user --scope` does), then
// this process becomes COMMAND (exec), so the scope holds exactly it and what it starts.
// No privilege is gained or dropped.
namespace AppScopeLaunch {
inline const QString exclude = QStringLiteral("exclude");
inline const QString include = QStringLiteral("include");

// Exit code when COMMAND cannot be run at all, as a shell says it.
constexpr int notRunnable = 127;

// The unit's name for a launch of this kind ("exclude" or "include"), with a random part.
QString unitName(const QString &kind);
// Whether these are the arguments of a launch (the program's own, its path first; setting
// options allowed before the kind): the kind, "--" and the command after it.
bool wanted(const QStringList &arguments);
// Runs the launch: returns only when it failed, with the exit code (the message already
// printed); on success this process is COMMAND from then on.
int run(const QString &kind, const QStringList &command);
}  // namespace AppScopeLaunch
