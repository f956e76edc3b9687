#pragma once

#include "wg_quick_config.h"

#include <QHash>
#include <QString>
#include <optional>

// What the device reports about its traffic, summed over its peers.
struct DeviceFigures {
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    qint64 lastHandshakeSec = 0;  // newest over all peers, seconds since the epoch; 0 = never
};

// Speaks WireGuard's cross-platform userspace API (the text protocol behind
// /var/run/wireguard/<ifname>.sock) so no `wg` binary is needed at run time.
class UapiClient
{
public:
    explicit UapiClient(QString interfaceName);

    static QString socketPathFor(const QString &interfaceName);
    QString socketPath() const { return socketPathFor(m_interfaceName); }

    // Whether the control socket takes connections yet. Its file appears when wireguard-go
    // binds it, a moment before it listens, and a connection in between is refused: on a
    // busy machine that moment is long enough to be hit.
    bool takesConnections() const { return socketTakesConnections(socketPath()); }
    static bool socketTakesConnections(const QString &path);

    // Sends the whole device configuration, replacing any previous peers. Endpoint host
    // names must already be resolved into resolvedEndpoints (one per peer, "" for none).
    // Returns an error text, or an empty string on success.
    QString configure(const WgQuickConfig &config, const QStringList &resolvedEndpoints, quint32 fwmark);

    // The keepalive a peer gets until its first handshake when the configuration sets none:
    // wireguard-go sends a keepalive, and so starts a handshake, as soon as the device comes
    // up, but only for peers with a keepalive. Without it nothing would go out on an idle link.
    static constexpr int firstHandshakeKeepalive = 1;
    // Whether the device configuration gives this peer firstHandshakeKeepalive for now.
    static bool needsFirstHandshakeKick(const WgPeer &peer);

    // Puts back the keepalive each peer's configuration asks for (none included), once the
    // first handshake is done. Returns an error text, or an empty string on success.
    QString restoreConfiguredKeepalive(const WgQuickConfig &config);

    // Starts a fresh handshake with every peer that has an endpoint: its session is dropped
    // and it is added again as configure() added it, so the device reports no handshake for
    // it until the peer answers (and its counters start again from zero). Returns an error
    // text, or an empty string on success; restoreConfiguredKeepalive() follows the answer.
    QString provokeHandshake(const WgQuickConfig &config, const QStringList &resolvedEndpoints);
    // Builds the request for provokeHandshake(); exposed for tests.
    static QByteArray buildProvokeRequest(const WgQuickConfig &config, const QStringList &resolvedEndpoints);

    // The device's counters (UAPI get=1), or nullopt when the device cannot be asked.
    std::optional<DeviceFigures> figures();
    // Reads a get=1 reply; exposed for tests.
    static std::optional<DeviceFigures> parseFigures(const QByteArray &reply);

    // Newest handshake time over all peers (seconds since the epoch, 0 = never), or nullopt
    // when the device cannot be asked.
    std::optional<qint64> latestHandshake();

    // Builds the "set=1" request text (peers needing it get firstHandshakeKeepalive);
    // exposed for tests. Keys are hex as the protocol wants.
    static QByteArray buildSetRequest(const WgQuickConfig &config, const QStringList &resolvedEndpoints,
                                      quint32 fwmark);

    // Builds the request that restores the configured keepalives; exposed for tests.
    static QByteArray buildKeepaliveRestoreRequest(const WgQuickConfig &config);

private:
    static QByteArray peerLines(const WgPeer &peer, const QString &resolvedEndpoint);
    QString sendSet(const QByteArray &request);
    std::optional<QByteArray> exchange(const QByteArray &request, QString *error);

    QString m_interfaceName;
};
