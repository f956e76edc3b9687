/*
 * Talks to one wireguard-go device through its control socket, in the text form of WireGuard's
 * UAPI: key=value lines closed by an empty line. The build functions only compose request text and
 * parseFigures only reads a reply, so neither touches the socket. Requests that change the device
 * pass through sendSet, which turns the reply into an error text, empty on success; reads pass
 * through figures. Both rest on exchange, which opens a new connection for its one request and
 * blocks the calling thread until the reply is complete or a wait times out.
 */
#include "uapi_client.h"

#include <QLocalSocket>
#include <algorithm>

namespace {
// Bounds each single wait, not a whole exchange: connecting, writing and every further piece of
// the reply may each take this long.
constexpr int ioTimeoutMs = 3000;

QByteArray line(const char *key, const QByteArray &value)
{
    return QByteArray(key) + '=' + value + '\n';
}
}  // namespace

UapiClient::UapiClient(QString interfaceName)
    : m_interfaceName(std::move(interfaceName))
{
}

QString UapiClient::socketPathFor(const QString &interfaceName)
{
    return QStringLiteral("/var/run/wireguard/%1.sock").arg(interfaceName);
}

// The probe sends nothing, and its connection closes on return. TunnelSession polls this because a
// socket file can exist before anything accepts connections on it.
bool UapiClient::socketTakesConnections(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    // A local socket is refused or taken at once; the wait only covers a full backlog.
    return socket.waitForConnected(ioTimeoutMs);
}

QByteArray UapiClient::buildSetRequest(const WgQuickConfig &config, const QStringList &resolvedEndpoints,
                                       quint32 fwmark)
{
    // Order matters: lines after a public_key belong to that peer, so the device's own settings
    // must come before the first one. The endpoints are matched to the peers by index; a missing
    // entry reads as empty and leaves the endpoint out.
    QByteArray r = "set=1\n";
    r += line("private_key", config.privateKey.toHex());
    if (config.listenPort > 0)
        r += line("listen_port", QByteArray::number(config.listenPort));
    r += line("fwmark", QByteArray::number(fwmark));
    // Peers the device already has are dropped, so it ends up with exactly the configured ones.
    r += "replace_peers=true\n";
    for (int i = 0; i < config.peers.size(); ++i)
        r += peerLines(config.peers[i], resolvedEndpoints.value(i));
    r += '\n';
    return r;
}

// A peer as a new one: keys, endpoint, the keepalive until its first handshake, its addresses.
QByteArray UapiClient::peerLines(const WgPeer &peer, const QString &resolvedEndpoint)
{
    QByteArray r = line("public_key", peer.publicKey.toHex());
    if (!peer.presharedKey.isEmpty())
        r += line("preshared_key", peer.presharedKey.toHex());
    if (!resolvedEndpoint.isEmpty())
        r += line("endpoint", resolvedEndpoint.toLatin1());
    // A configured interval of 25 stays 25; 0 with an endpoint becomes firstHandshakeKeepalive
    // until restoreConfiguredKeepalive sets it back.
    const int keepalive = needsFirstHandshakeKick(peer) ? firstHandshakeKeepalive : peer.persistentKeepalive;
    r += line("persistent_keepalive_interval", QByteArray::number(keepalive));
    r += "replace_allowed_ips=true\n";
    for (const IpPrefix &prefix : peer.allowedIps)
        r += line("allowed_ip", prefix.toString().toLatin1());
    return r;
}

// There is no replace_peers here, so skipped peers keep their sessions. Removal also restarts a
// peer's counters, which is why TunnelSession adds the earlier totals back.
QByteArray UapiClient::buildProvokeRequest(const WgQuickConfig &config, const QStringList &resolvedEndpoints)
{
    QByteArray r = "set=1\n";
    for (int i = 0; i < config.peers.size(); ++i) {
        const QString endpoint = resolvedEndpoints.value(i);
        if (endpoint.isEmpty())
            continue;  // a peer that only answers cannot be asked
        // Removing the peer drops its session keys; added again, it must shake hands before
        // anything else goes out, and its keepalive sends the first packet at once.
        r += line("public_key", config.peers[i].publicKey.toHex());
        r += "remove=true\n";
        r += peerLines(config.peers[i], endpoint);
    }
    r += '\n';
    return r;
}

QString UapiClient::provokeHandshake(const WgQuickConfig &config, const QStringList &resolvedEndpoints)
{
    return sendSet(buildProvokeRequest(config, resolvedEndpoints));
}

bool UapiClient::needsFirstHandshakeKick(const WgPeer &peer)
{
    // Only a peer with an endpoint can be reached first; the others wait to be contacted.
    return peer.persistentKeepalive == 0 && !peer.endpointHost.isEmpty();
}

QByteArray UapiClient::buildKeepaliveRestoreRequest(const WgQuickConfig &config)
{
    QByteArray r = "set=1\n";
    for (const WgPeer &peer : config.peers) {
        if (!needsFirstHandshakeKick(peer))
            continue;
        // Naming a known peer without replace_* changes only what follows.
        r += line("public_key", peer.publicKey.toHex());
        // The interval is 0 for every peer that gets here, which turns the temporary keepalive
        // off.
        r += line("persistent_keepalive_interval", QByteArray::number(peer.persistentKeepalive));
    }
    r += '\n';
    return r;
}

QString UapiClient::configure(const WgQuickConfig &config, const QStringList &resolvedEndpoints, quint32 fwmark)
{
    return sendSet(buildSetRequest(config, resolvedEndpoints, fwmark));
}

QString UapiClient::restoreConfiguredKeepalive(const WgQuickConfig &config)
{
    // With nothing to restore, this succeeds without opening the socket.
    if (std::none_of(config.peers.cbegin(), config.peers.cend(), needsFirstHandshakeKick))
        return {};
    return sendSet(buildKeepaliveRestoreRequest(config));
}

QString UapiClient::sendSet(const QByteArray &request)
{
    QString error;
    const auto reply = exchange(request, &error);
    if (!reply)
        return error;
    for (const QByteArray &l : reply->split('\n')) {
        if (l.startsWith("errno=") && l != "errno=0")
            return QStringLiteral("wireguard-go refused the configuration (%1)").arg(QString::fromLatin1(l));
    }
    // A reply without any errno line passes the loop above, so success needs the explicit errno=0.
    if (!reply->contains("errno=0"))
        return QStringLiteral("wireguard-go gave no status for the configuration");
    return {};
}

// Totals cover all peers: rx_bytes of 100 and 250 give 350, while handshake times of 0 and 900
// give 900, the newest.
std::optional<DeviceFigures> UapiClient::parseFigures(const QByteArray &reply)
{
    if (!reply.contains("errno=0"))
        return std::nullopt;
    DeviceFigures figures;
    for (const QByteArray &l : reply.split('\n')) {
        const qsizetype equals = l.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = l.left(equals);
        const qint64 value = l.mid(equals + 1).toLongLong();
        if (key == "rx_bytes")
            figures.rxBytes += value;
        else if (key == "tx_bytes")
            figures.txBytes += value;
        else if (key == "last_handshake_time_sec")
            figures.lastHandshakeSec = std::max(figures.lastHandshakeSec, value);
    }
    return figures;
}

std::optional<DeviceFigures> UapiClient::figures()
{
    QString error;
    const auto reply = exchange("get=1\n\n", &error);
    return reply ? parseFigures(*reply) : std::nullopt;
}

// No value means the device could not be read; 0 means it answered but no peer has completed a
// handshake.
std::optional<qint64> UapiClient::latestHandshake()
{
    const auto current = figures();
    return current ? std::optional<qint64>(current->lastHandshakeSec) : std::nullopt;
}

std::optional<QByteArray> UapiClient::exchange(const QByteArray &request, QString *error)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(ioTimeoutMs)) {
        *error = QStringLiteral("cannot reach the WireGuard control socket %1: %2")
                     .arg(socketPath(), socket.errorString());
        return std::nullopt;
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(ioTimeoutMs)) {
        *error = QStringLiteral("cannot write to the WireGuard control socket");
        return std::nullopt;
    }
    // A reply ends with an empty line.
    QByteArray reply;
    // The reply may arrive in pieces, so reading goes on until the closing empty line. If the
    // connection ends or stalls before that, the part already read is discarded and an error is
    // returned.
    while (!reply.endsWith("\n\n")) {
        if (!socket.waitForReadyRead(ioTimeoutMs)) {
            *error = QStringLiteral("no complete reply on the WireGuard control socket");
            return std::nullopt;
        }
        reply += socket.readAll();
    }
    return reply;
}
