/*
 * Brings an InstalledLab to a full tunnel with a member who can connect, and gives its tests a
 * shared failure report and clean-up.
 */
#include "full_tunnel_lab.h"

#include "installed_lab.h"

#include <QDebug>

QString FullTunnelLab::start(InstalledLab &lab)
{
    // Set before lab.start(), which hands the network's client configuration to the provider.
    lab.network().routeEverythingWithDns();
    if (QString error = lab.start(); !error.isEmpty())
        return error;
    if (const GuestRun installed = lab.install(); !installed.succeeded())
        return lab.story(installed);
    return lab.addMember(member());
}

QString FullTunnelLab::serviceStory(InstalledLab &lab, const GuestRun &run)
{
    const GuestRun state = lab.root(QStringLiteral(
        "journalctl -b -u velmora-tunnel-service --no-pager | tail -n 40; wg show; ip rule; ip route show table all "
        "| grep -v '^local\\|^broadcast'; nft list table inet velmora; ls -li /etc/resolv.conf; cat /etc/resolv.conf"));
    qInfo().noquote() << lab.story(run) << '\n' << state.out << state.err;
    return lab.story(run);
}

void FullTunnelLab::leaveNothingBlocked(InstalledLab &lab)
{
    // Both results are dropped, so the blocking is lifted even when there was no tunnel to
    // disconnect.
    lab.program(member(), QStringLiteral("disconnect"));
    lab.program(member(), QStringLiteral("firewall --block-without-vpn off"));
}
