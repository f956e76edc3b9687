#pragma once

#include "standin_peer.h"
#include "test_netns.h"

#include <QString>
#include <QStringList>
#include <memory>

// The guest's network: a namespace of the test's ("vml-<pid>") holding a bridge, the tap
// device qemu opens and the client's end of the stand-in WireGuard peer's link, so the guest
// stands on that link where a client namespace stands in the other tunnel tests. The peer
// answers on ten addresses (the probe's pool: its own and 10.77.210.1-9) and holds the
// provider's address (10.77.210.100, which the stand-ins' certificate names). Nothing leads
// out of these namespaces. Everything goes with the object.
class LabNetwork
{
public:
    LabNetwork() = default;
    // Before start(): the client's configuration routes everything into the tunnel and names
    // the peer's tunnel address as its DNS server (by default it routes the tunnel's subnet
    // and names none).
    void routeEverythingWithDns() { m_routeEverything = true; }
    // Builds it; an error text, empty on success.
    QString start();

    QString netns() const { return m_lab ? m_lab->name() : QString(); }
    QString tap() const { return QStringLiteral("labtap"); }
    QString peerNamespace() const { return m_peer ? m_peer->namespaceName() : QString(); }
    // The peer's end of the link (10.77.N.1) and the guest's (10.77.N.2, a /30).
    QString peerAddress() const { return m_peerAddress; }
    QString guestAddress() const;
    // The peer's address inside the tunnel, what a ping through the tunnel reaches.
    static QString tunnelPeerAddress() { return QStringLiteral("10.77.200.1"); }
    static QString providerAddress() { return QStringLiteral("10.77.210.100"); }
    // A public resolver's address the peer holds too (through the tunnel and in the clear).
    static QString publicResolverAddress() { return QStringLiteral("9.9.9.9"); }
    // A second subnet on the peer's end of the link, for a guest that changes its address:
    // the peer's address there and the guest's other one (a /24).
    static QString otherPeerAddress() { return QStringLiteral("10.77.220.1"); }
    static QString otherGuestAddress() { return QStringLiteral("10.77.220.2"); }
    // The peer's ends: of the link (packets from the guest in the clear arrive there) and of
    // the tunnel (what the peer decrypted).
    QString peerLink() const { return m_peerLink; }
    QString peerTunnelLink() const { return m_peerTunnelLink; }
    // The client's WireGuard configuration (its last line the Endpoint).
    QString clientConfig() const;
    QStringList probePool() const;
    // The guest's side, as its administrator would set it with NetworkManager: the link's
    // address and the route to the peer's other addresses; no default route.
    QString guestSetupScript() const;

private:
    std::unique_ptr<TestNetns> m_lab;
    std::unique_ptr<StandinPeer> m_peer;
    QString m_peerAddress;
    QString m_peerPort;
    QString m_peerLink;
    QString m_peerTunnelLink;
    bool m_routeEverything = false;
};
