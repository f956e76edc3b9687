#pragma once
#include <QCoroTask>
#include <chrono>

#include "command_request.h"
#include "tunnel_stage.h"

class VpnConnection;

// Carries out the command line's commands with a VPN connection: the window's own while it
// runs (so the window follows every change), or one the command line made for itself.
// Servers are named as the server list shows them: by number 1-10, by entry or label, or,
// for the user's own servers, by name or "own:<id>".
class CommandRunner
{
public:
    // How long connect and disconnect wait for the tunnel to reach its stage.
    static constexpr std::chrono::seconds connectLimit{45};
    static constexpr std::chrono::seconds disconnectLimit{20};

    explicit CommandRunner(VpnConnection *vpn);

    QCoro::Task<CommandReply> run(CommandRequest request);

private:
    QCoro::Task<CommandReply> status();
    QCoro::Task<CommandReply> servers();
    QCoro::Task<CommandReply> connectTo(QString server);
    QCoro::Task<CommandReply> disconnect();
    QCoro::Task<CommandReply> firewall(QStringList switches);
    QCoro::Task<CommandReply> diagnostics(QString path);
    QCoro::Task<CommandReply> leakCheck();

    // The stored list of ten, probing for it first when none is stored.
    QCoro::Task<QStringList> serverEntries();
    // The entry a name given on the command line stands for; empty when none.
    QString resolve(const QString &server, const QStringList &entries) const;
    // Waits until the stage is `stage` or a failure is reported, at most `limit`.
    QCoro::Task<bool> waitForStage(TunnelStage stage, std::chrono::milliseconds limit);
    CommandReply failureReply(const QString &what) const;

    VpnConnection *m_vpn;
};
