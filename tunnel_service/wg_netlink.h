#pragma once

#include "netlink_message.h"
#include "uapi_client.h"
#include "wg_quick_config.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The kernel's WireGuard as netlink messages (linux/wireguard.h): the device made, taken
// down and deleted over rtnetlink; the "wireguard" generic-netlink family found by name,
// then the device configured (WG_CMD_SET_DEVICE) and read (a WG_CMD_GET_DEVICE dump). The
// messages carry what UapiClient's requests carry, to the same effect: one configuration,
// the first-handshake keepalive, a handshake provoked. Building and reading only.
namespace WgNetlink {
inline constexpr char familyName[] = "wireguard";

// rtnetlink: a new device of kind "wireguard", the device set down, the device deleted.
std::unique_ptr<NetlinkMessage> newLink(quint32 sequence, const QString &device);
std::unique_ptr<NetlinkMessage> setLinkDown(quint32 sequence, const QString &device);
std::unique_ptr<NetlinkMessage> deleteLink(quint32 sequence, const QString &device);

// CTRL_CMD_GETFAMILY for "wireguard", and the family id its reply (a genl payload) names.
std::unique_ptr<NetlinkMessage> familyRequest(quint32 sequence);
std::optional<quint16> familyIdIn(QByteArrayView genlPayload);

// The whole configuration, replacing every peer (each peer's allowed IPs replaced too);
// peers that need it get UapiClient::firstHandshakeKeepalive. Endpoints as TunnelEndpoints
// gives them ("192.0.2.1:51820", "[2001:db8::1]:51820", "" for none). Null, with error
// set, when an endpoint cannot be read or it does not fit one message.
std::unique_ptr<NetlinkMessage> setDevice(quint16 family, quint32 sequence, const QString &device,
                                          const WgQuickConfig &config, const QStringList &endpoints, quint32 fwmark,
                                          QString *error);
// The configured keepalive back for the peers that were given the first-handshake one
// (peers only updated, never made); null when no peer needs it.
std::unique_ptr<NetlinkMessage> restoreKeepalive(quint16 family, quint32 sequence, const QString &device,
                                                 const WgQuickConfig &config);
// Each peer with an endpoint removed and added again as setDevice() adds it, in one message.
std::unique_ptr<NetlinkMessage> provokeHandshake(quint16 family, quint32 sequence, const QString &device,
                                                 const WgQuickConfig &config, const QStringList &endpoints,
                                                 QString *error);

// The dump of one device, and its parts added up: bytes over all peers, the newest
// handshake. False when a part is not the device's or makes no sense.
std::unique_ptr<NetlinkMessage> getDevice(quint16 family, quint32 sequence, const QString &device);
bool addFigures(QByteArrayView genlPayload, const QString &device, DeviceFigures *figures);

// "192.0.2.1:51820" or "[2001:db8::1]:51820" as the kernel's sockaddr_in or sockaddr_in6.
std::optional<QByteArray> socketAddress(const QString &endpoint);
}  // namespace WgNetlink
