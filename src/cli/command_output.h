#pragma once
#include <QString>

#include "command_request.h"

// What the command line prints for a reply: lines for people, or with --json one JSON
// object ({"exitCode", "message", "data"}) for scripts.
namespace CommandOutput {
QString forPeople(const CommandRequest &request, const CommandReply &reply);
QString forScripts(const CommandReply &reply);
}  // namespace CommandOutput
