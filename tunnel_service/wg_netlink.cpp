/*
 * Builds the netlink requests that create, configure, query and remove a WireGuard device, and
 * reads the replies; it opens no socket and keeps nothing between calls. Link requests use
 * rtnetlink. Device requests use generic netlink, whose family id must be known first:
 * familyRequest() asks for it, familyIdIn() takes it from the reply, and the caller hands it to
 * the device requests. setDevice() and provokeHandshake() turn all endpoint texts into socket
 * addresses, then write peers through the same addPeer(); restoreKeepalive() later undoes the
 * temporary keepalive set there. addFigures() sums up the replies to getDevice().
 */
#include "wg_netlink.h"

#include <QHostAddress>
#include <arpa/inet.h>
#include <cstring>
#include <limits>
#include <linux/genetlink.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/time_types.h>
#include <linux/wireguard.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {
// NLM_F_ACK makes the kernel answer a successful change too, so the sender can tell success from
// silence.
constexpr quint16 requestFlags = NLM_F_REQUEST | NLM_F_ACK;

// The view points into value and copies nothing, so value must be a variable that outlives the
// view, not a temporary.
template <typename T>
QByteArrayView viewOf(const T &value)
{
    return QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value);
}

// The interface index stays 0, so the kernel finds the device by its name. change is the mask of
// interface flags the request touches; 0 touches none.
std::unique_ptr<NetlinkMessage> linkMessage(quint16 type, quint16 flags, quint32 sequence, const QString &device,
                                            unsigned change = 0)
{
    auto message = std::make_unique<NetlinkMessage>(type, flags, sequence);
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    header.ifi_change = change;  // ifi_flags stays 0: those bits cleared
    message->addFamilyHeader(viewOf(header));
    message->addString(IFLA_IFNAME, device.toLatin1());
    return message;
}

// In generic netlink the message type is the family id, so the same command number means different
// things under different families.
std::unique_ptr<NetlinkMessage> genlMessage(quint16 family, quint16 flags, quint32 sequence, quint8 command,
                                            quint8 version)
{
    auto message = std::make_unique<NetlinkMessage>(family, flags, sequence);
    genlmsghdr header{};
    header.cmd = command;
    header.version = version;
    message->addFamilyHeader(viewOf(header));
    return message;
}

std::unique_ptr<NetlinkMessage> wgMessage(quint16 family, quint16 flags, quint32 sequence, quint8 command,
                                          const QString &device)
{
    auto message = genlMessage(family, flags, sequence, command, WG_GENL_VERSION);
    message->addString(WGDEVICE_A_IFNAME, device.toLatin1());
    return message;
}

// Writes one entry of a peer's allowed address list. The entries of such a list are told apart by
// position, hence the nest type 0.
void addAllowedIp(NetlinkMessage &message, const IpPrefix &prefix)
{
    const qsizetype nest = message.beginNest(0);
    if (prefix.isIPv6()) {
        const Q_IPV6ADDR address = prefix.address.toIPv6Address();
        message.addU16(WGALLOWEDIP_A_FAMILY, AF_INET6);
        message.add(WGALLOWEDIP_A_IPADDR, QByteArrayView(reinterpret_cast<const char *>(address.c), 16));
    } else {
        const quint32 address = htonl(prefix.address.toIPv4Address());
        message.addU16(WGALLOWEDIP_A_FAMILY, AF_INET);
        message.add(WGALLOWEDIP_A_IPADDR, viewOf(address));
    }
    message.addU8(WGALLOWEDIP_A_CIDR_MASK, quint8(prefix.length));
    message.endNest(nest);
}

// A peer as a new one: keys, endpoint, the keepalive until its first handshake, its addresses.
void addPeer(NetlinkMessage &message, const WgPeer &peer, const QByteArray &endpoint)
{
    const qsizetype nest = message.beginNest(0);
    message.add(WGPEER_A_PUBLIC_KEY, peer.publicKey);
    if (!peer.presharedKey.isEmpty())
        message.add(WGPEER_A_PRESHARED_KEY, peer.presharedKey);
    // The list below replaces what the peer had; without the flag it would be added to it.
    message.addU32(WGPEER_A_FLAGS, WGPEER_F_REPLACE_ALLOWEDIPS);
    if (!endpoint.isEmpty())
        message.add(WGPEER_A_ENDPOINT, endpoint);
    // A peer that needs the kick gets 1 second instead of its configured value; a configured 25
    // goes out as 25. restoreKeepalive() asks the same question, so both must keep using
    // needsFirstHandshakeKick().
    const int keepalive = UapiClient::needsFirstHandshakeKick(peer) ? UapiClient::firstHandshakeKeepalive
                                                                    : peer.persistentKeepalive;
    message.addU16(WGPEER_A_PERSISTENT_KEEPALIVE_INTERVAL, quint16(keepalive));
    const qsizetype allowed = message.beginNest(WGPEER_A_ALLOWEDIPS);
    for (const IpPrefix &prefix : peer.allowedIps)
        addAllowedIp(message, prefix);
    message.endNest(allowed);
    message.endNest(nest);
}

// The endpoints as socket addresses; nullopt, with error set, when one cannot be read.
std::optional<QList<QByteArray>> socketAddresses(const WgQuickConfig &config, const QStringList &endpoints,
                                                 QString *error)
{
    QList<QByteArray> addresses;
    for (int i = 0; i < config.peers.size(); ++i) {
        // A list shorter than the peers yields an empty text here, which counts as no endpoint.
        // Such a peer still gets an entry, so that index i means the same peer in both lists.
        const QString endpoint = endpoints.value(i);
        if (endpoint.isEmpty()) {
            addresses.append(QByteArray());
            continue;
        }
        const auto address = WgNetlink::socketAddress(endpoint);
        if (!address) {
            *error = QStringLiteral("the endpoint of peer %1 is not an address and port").arg(i + 1);
            return std::nullopt;
        }
        addresses.append(*address);
    }
    return addresses;
}

// Call it last, when every attribute has been added. The message passes through on success;
// otherwise it is freed and null comes back with error set.
std::unique_ptr<NetlinkMessage> checked(std::unique_ptr<NetlinkMessage> message, QString *error)
{
    if (message->built())
        return message;
    *error = QStringLiteral("the device configuration does not fit one netlink message");
    return nullptr;
}

// The kernel counts in unsigned 64 bits, the totals are signed. A value above the signed maximum
// is refused before the cast could make it negative. When the addition itself overflows, sum
// already holds the wrapped result, so it must not be used after false.
bool add(qint64 *sum, quint64 value)
{
    return value <= quint64(std::numeric_limits<qint64>::max()) && !__builtin_add_overflow(*sum, qint64(value), sum);
}

// One peer's part of the dump; false when a value has the wrong size.
bool addPeerFigures(QByteArrayView peer, DeviceFigures *figures)
{
    const auto attributes = readAttributes(peer);
    if (!attributes)
        return false;
    for (const NetlinkAttribute &attribute : *attributes) {
        switch (attribute.type) {
        case WGPEER_A_RX_BYTES:
        case WGPEER_A_TX_BYTES: {
            const auto value = attribute.u64();
            if (!value || !add(attribute.type == WGPEER_A_RX_BYTES ? &figures->rxBytes : &figures->txBytes, *value))
                return false;
            break;
        }
        case WGPEER_A_LAST_HANDSHAKE_TIME: {
            __kernel_timespec time{};
            if (attribute.payload.size() != qsizetype(sizeof time))
                return false;
            // Copied rather than cast, because an attribute's payload need not be aligned for this
            // struct.
            std::memcpy(&time, attribute.payload.data(), sizeof time);
            if (time.tv_sec < 0)
                return false;
            // A peer that never shook hands reports 0 and so never wins: 0 and 1700000000 give
            // 1700000000.
            figures->lastHandshakeSec = std::max<qint64>(figures->lastHandshakeSec, time.tv_sec);
            break;
        }
        default:
            break;  // keys, endpoint, allowed IPs: not figures
        }
    }
    return true;
}
}  // namespace

// Takes "address:port", with IPv6 in brackets, and gives the bytes of a sockaddr_in or
// sockaddr_in6. Anything else, a host name included, gives nullopt: nothing is looked up here.
std::optional<QByteArray> WgNetlink::socketAddress(const QString &endpoint)
{
    // The last colon is the one before the port, since IPv6 has colons of its own: "[::1]:51820"
    // splits into "[::1]" and "51820". A position of -1 means no colon, 0 an empty host.
    const qsizetype colon = endpoint.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = endpoint.left(colon);
    bool portOk = false;
    // Read as a wider type first, so that 70000 is refused by the range check instead of wrapping
    // to 4464.
    const uint port = endpoint.mid(colon + 1).toUInt(&portOk);
    if (!portOk || port == 0 || port > 65535)
        return std::nullopt;
    const bool bracketed = host.startsWith(u'[') && host.endsWith(u']');
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    const QHostAddress address(host);
    if (address.protocol() == QAbstractSocket::IPv4Protocol && !bracketed) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(quint16(port));
        in.sin_addr.s_addr = htonl(address.toIPv4Address());
        return QByteArray(reinterpret_cast<const char *>(&in), sizeof in);
    }
    // An address with a zone is refused, because the scope id is not filled in below and the zone
    // would be lost.
    if (address.protocol() == QAbstractSocket::IPv6Protocol && bracketed && address.scopeId().isEmpty()) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(quint16(port));
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, bytes.c, sizeof in6.sin6_addr);
        return QByteArray(reinterpret_cast<const char *>(&in6), sizeof in6);
    }
    return std::nullopt;
}

// NLM_F_EXCL makes the kernel refuse when the name is taken, so an existing interface is never
// adopted or altered.
std::unique_ptr<NetlinkMessage> WgNetlink::newLink(quint32 sequence, const QString &device)
{
    auto message = linkMessage(RTM_NEWLINK, requestFlags | NLM_F_CREATE | NLM_F_EXCL, sequence, device);
    const qsizetype info = message->beginNest(IFLA_LINKINFO);
    message->addString(IFLA_INFO_KIND, QByteArrayLiteral("wireguard"));
    message->endNest(info);
    return message;
}

// Without NLM_F_CREATE this changes an existing link only. The mask names IFF_UP while the flags
// stay 0, which clears that one bit.
std::unique_ptr<NetlinkMessage> WgNetlink::setLinkDown(quint32 sequence, const QString &device)
{
    return linkMessage(RTM_NEWLINK, requestFlags, sequence, device, IFF_UP);
}

std::unique_ptr<NetlinkMessage> WgNetlink::deleteLink(quint32 sequence, const QString &device)
{
    return linkMessage(RTM_DELLINK, requestFlags, sequence, device);
}

// The kernel assigns family ids at run time, so the id is asked for by name from the controller,
// whose own id is fixed.
std::unique_ptr<NetlinkMessage> WgNetlink::familyRequest(quint32 sequence)
{
    auto message = genlMessage(GENL_ID_CTRL, requestFlags, sequence, CTRL_CMD_GETFAMILY, 1);
    message->addString(CTRL_ATTR_FAMILY_NAME, QByteArray(familyName));
    return message;
}

// The payload must begin at the generic netlink header. A short or malformed payload, or one
// without the id, gives nullopt.
std::optional<quint16> WgNetlink::familyIdIn(QByteArrayView genlPayload)
{
    if (genlPayload.size() < qsizetype(sizeof(genlmsghdr)))
        return std::nullopt;
    const auto attributes = readAttributes(genlPayload.sliced(sizeof(genlmsghdr)));
    if (!attributes)
        return std::nullopt;
    for (const NetlinkAttribute &attribute : *attributes) {
        if (attribute.type == CTRL_ATTR_FAMILY_ID)
            return attribute.u16();
    }
    return std::nullopt;
}

// Null means error is set: an endpoint could not be read or the message grew too large.
std::unique_ptr<NetlinkMessage> WgNetlink::setDevice(quint16 family, quint32 sequence, const QString &device,
                                                     const WgQuickConfig &config, const QStringList &endpoints,
                                                     quint32 fwmark, QString *error)
{
    const auto addresses = socketAddresses(config, endpoints, error);
    if (!addresses)
        return nullptr;
    auto message = wgMessage(family, requestFlags, sequence, WG_CMD_SET_DEVICE, device);
    message->add(WGDEVICE_A_PRIVATE_KEY, config.privateKey);
    // Port 0 is left out, which lets the kernel choose one for a new device.
    if (config.listenPort > 0)
        message->addU16(WGDEVICE_A_LISTEN_PORT, quint16(config.listenPort));
    message->addU32(WGDEVICE_A_FWMARK, fwmark);
    // Peers already on the device are dropped, so only those listed here remain.
    message->addU32(WGDEVICE_A_FLAGS, WGDEVICE_F_REPLACE_PEERS);
    const qsizetype peers = message->beginNest(WGDEVICE_A_PEERS);
    for (int i = 0; i < config.peers.size(); ++i)
        addPeer(*message, config.peers[i], addresses->at(i));
    message->endNest(peers);
    return checked(std::move(message), error);
}

// Null here means that no peer needs restoring, not a failure.
std::unique_ptr<NetlinkMessage> WgNetlink::restoreKeepalive(quint16 family, quint32 sequence, const QString &device,
                                                            const WgQuickConfig &config)
{
    if (std::none_of(config.peers.cbegin(), config.peers.cend(), UapiClient::needsFirstHandshakeKick))
        return nullptr;
    auto message = wgMessage(family, requestFlags, sequence, WG_CMD_SET_DEVICE, device);
    const qsizetype peers = message->beginNest(WGDEVICE_A_PEERS);
    for (const WgPeer &peer : config.peers) {
        if (!UapiClient::needsFirstHandshakeKick(peer))
            continue;
        const qsizetype nest = message->beginNest(0);
        message->add(WGPEER_A_PUBLIC_KEY, peer.publicKey);
        // Changes a peer that exists and never creates one, so a peer removed in the meantime does
        // not come back without endpoint and addresses.
        message->addU32(WGPEER_A_FLAGS, WGPEER_F_UPDATE_ONLY);
        message->addU16(WGPEER_A_PERSISTENT_KEEPALIVE_INTERVAL, quint16(peer.persistentKeepalive));
        message->endNest(nest);
    }
    message->endNest(peers);
    return message;
}

// The device flags are left out, so peers without an endpoint keep their sessions.
std::unique_ptr<NetlinkMessage> WgNetlink::provokeHandshake(quint16 family, quint32 sequence, const QString &device,
                                                            const WgQuickConfig &config, const QStringList &endpoints,
                                                            QString *error)
{
    const auto addresses = socketAddresses(config, endpoints, error);
    if (!addresses)
        return nullptr;
    auto message = wgMessage(family, requestFlags, sequence, WG_CMD_SET_DEVICE, device);
    const qsizetype peers = message->beginNest(WGDEVICE_A_PEERS);
    for (int i = 0; i < config.peers.size(); ++i) {
        if (addresses->at(i).isEmpty())
            continue;  // a peer that only answers cannot be asked
        // Removing the peer drops its session keys; added again, it must shake hands before
        // anything else goes out, and its keepalive sends the first packet at once.
        const qsizetype removal = message->beginNest(0);
        message->add(WGPEER_A_PUBLIC_KEY, config.peers[i].publicKey);
        message->addU32(WGPEER_A_FLAGS, WGPEER_F_REMOVE_ME);
        message->endNest(removal);
        // Must follow the removal: the kernel works through the entries in order, and the other
        // way round the peer would end up gone.
        addPeer(*message, config.peers[i], addresses->at(i));
    }
    message->endNest(peers);
    return checked(std::move(message), error);
}

// A dump may arrive as several messages; each goes to addFigures() with the same figures.
std::unique_ptr<NetlinkMessage> WgNetlink::getDevice(quint16 family, quint32 sequence, const QString &device)
{
    return wgMessage(family, NLM_F_REQUEST | NLM_F_DUMP, sequence, WG_CMD_GET_DEVICE, device);
}

// Adds to figures without clearing them, so the caller starts from zeros. After false they may
// hold part of a message's sums.
bool WgNetlink::addFigures(QByteArrayView genlPayload, const QString &device, DeviceFigures *figures)
{
    genlmsghdr header{};
    if (genlPayload.size() < qsizetype(sizeof header))
        return false;
    std::memcpy(&header, genlPayload.data(), sizeof header);
    if (header.cmd != WG_CMD_GET_DEVICE)
        return false;
    const auto attributes = readAttributes(genlPayload.sliced(sizeof header));
    if (!attributes)
        return false;
    for (const NetlinkAttribute &attribute : *attributes) {
        if (attribute.type == WGDEVICE_A_IFNAME) {
            // The kernel sends the name with its terminating zero, which would make the comparison
            // fail.
            const QByteArrayView name = attribute.payload.endsWith('\0') ? attribute.payload.chopped(1)
                                                                         : attribute.payload;
            if (QByteArray(name.data(), name.size()) != device.toLatin1())
                return false;
        } else if (attribute.type == WGDEVICE_A_PEERS) {
            const auto peers = readAttributes(attribute.payload);
            if (!peers)
                return false;
            for (const NetlinkAttribute &peer : *peers) {
                if (!addPeerFigures(peer.payload, figures))
                    return false;
            }
        }
    }
    return true;
}
