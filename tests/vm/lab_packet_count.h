#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What the guest sends onto the lab's link, counted where it enters the bridge (a bridge
// table in the lab's namespace, so the guest cannot touch it): WireGuard to the peer's
// endpoint, and among it the handshake initiations; DHCP; link-local IPv6 (neighbour
// discovery, router solicitations); and every other IPv4 or IPv6 packet, in the clear, by
// kind. With "Allow local network" off, a blocking table in the guest lets out only
// the first three.
class LabPacketCount
{
public:
    enum class Kind {
        endpoint,
        handshakeInitiation,
        dhcp,
        // In the clear, by what they are, so that a failure says what left.
        clearPing,
        clearIcmpOther,  // errors, say a port unreachable answering the peer
        clearIgmp,
        clearMulticastNames,  // mDNS and LLMNR
        clearUdp,
        clearTcp,
        clearOther,
    };

    // Counts from now on what enters the bridge from `tap` in `netns`; `endpoints` are the
    // peer's "address:port" (the probe's pool: the program connects to any of them). An
    // error text, empty once counting.
    QString start(const QString &netns, const QString &tap, const QStringList &endpoints);
    // The counts since start() or the last reset(); empty when they could not be read.
    QHash<Kind, qint64> read() const;
    qint64 clear() const;
    qint64 count(Kind kind) const { return read().value(kind, -1); }
    void reset() const;
    // Every count in one line, for a failure's message.
    QString describe() const;

    // A unit for the guest (/etc/systemd/system/<senderUnitName>) that sends from early boot
    // on: a ping to `labAddress` (on the link's route: in the clear unless blocked) and one to
    // `tunnelAddress` (routed only through the tunnel), over and over. Ordered after Debian's
    // nftables.service: before it nothing of the guest's network is up, and so it is stopped
    // before that unit's `flush ruleset` at shutdown.
    static QString senderUnitName() { return QStringLiteral("velmora-lab-sender.service"); }
    static QString senderUnit(const QString &labAddress, const QString &tunnelAddress);

private:
    QString m_netns;
};
