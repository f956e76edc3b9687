#pragma once
#include <QJsonObject>
#include <QStringList>

// The command line's exit codes (listed in --help and the manual page).
namespace CommandExit {
constexpr int ok = 0;
constexpr int failed = 1;           // the tunnel did not come up or go down, the service refused
constexpr int usage = 2;            // an unknown command, server or switch
constexpr int notAllowed = 3;       // the tunnel service does not serve this user
constexpr int noService = 4;        // no tunnel service answers
constexpr int noConfiguration = 5;  // no server list, no server chosen or no configuration stored
}  // namespace CommandExit

// One command as the user typed it. The running window carries it out when there is one
// (then the window shows the change), else the command line itself; both the same way.
struct CommandRequest {
    QString command;        // one of `names`
    QStringList arguments;  // what follows it: a server, the firewall's switches
    bool json = false;      // machine-readable output (only the command line looks at it)

    inline static const QStringList names = {QStringLiteral("status"),    QStringLiteral("servers"),
                                             QStringLiteral("connect"),   QStringLiteral("disconnect"),
                                             QStringLiteral("firewall"),  QStringLiteral("diagnostics"),
                                             QStringLiteral("leak-check")};

    // What goes to the running copy: {"command": …, "arguments": […]}.
    QJsonObject toJson() const;
    static CommandRequest fromJson(const QJsonObject &object);
};

// How a command went: the exit code, one sentence for the user, and what it found.
struct CommandReply {
    int exitCode = CommandExit::ok;
    QString message;
    QJsonObject data;

    QJsonObject toJson() const;
    // A reply that is not one of ours counts as a failure.
    static CommandReply fromJson(const QJsonObject &object);
};
