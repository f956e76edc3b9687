#pragma once
#include <QCoroTask>
#include <QStringList>

#include "command_request.h"

class OwnServers;

// `velmora-vpn --import FILE`: a WireGuard configuration becomes one of the user's own
// servers, checked and kept as a file dropped onto the window is (OwnServers::importFile).
// It is a command, so it needs no display: the running window is handed it and lists the
// server at once; with no window it goes into the store directly.
namespace ImportCommand {
// The request's name on the instance socket; users type the option, not this word.
inline const QString name = QStringLiteral("import");

// The window's side: `arguments` is the one absolute path; the store is opened first (a
// command may come while the window is still starting).
QCoro::Task<CommandReply> run(OwnServers *servers, QStringList arguments);
// With no window: into the program's store, opened here. Refused when no keystore answers,
// since the configuration holds a private key that would then live only as long as this run.
QCoro::Task<CommandReply> runHere(QStringList arguments);
}  // namespace ImportCommand
