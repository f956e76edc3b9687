#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One address with its prefix length, e.g. 10.0.0.2/24 or ::/0.
struct IpPrefix {
    QHostAddress address;
    int length = 0;

    bool isIPv6() const { return address.protocol() == QAbstractSocket::IPv6Protocol; }
    bool isDefaultRoute() const { return length == 0; }
    QString toString() const { return address.toString() + u'/' + QString::number(length); }
};

struct WgPeer {
    QByteArray publicKey;     // 32 raw bytes
    QByteArray presharedKey;  // 32 raw bytes, or empty
    QList<IpPrefix> allowedIps;
    QString endpointHost;  // IP literal or host name; empty when the peer has no endpoint
    quint16 endpointPort = 0;
    int persistentKeepalive = 0;  // seconds, 0 = off
};

struct WgQuickConfig {
    QByteArray privateKey;  // 32 raw bytes
    QList<IpPrefix> addresses;
    QList<QHostAddress> dnsServers;
    QStringList dnsSearchDomains;
    int mtu = 0;         // 0 = let the device default stand
    int listenPort = 0;  // 0 = random
    QList<WgPeer> peers;
    QStringList ignoredKeys;  // hook keys and SaveConfig, never acted upon
};

struct WgQuickParseResult {
    std::optional<WgQuickConfig> config;
    QString error;  // set when config is empty; never contains key material
};

// Parses wg-quick text strictly. The text comes from the network, so every value is
// validated here before anything else may turn it into a command argument.
WgQuickParseResult parseWgQuickConfig(const QString &text);

// Limits of what a configuration may ask for: the service answers nobody while it sets
// the routes up, and an address prefix route shorter than these escapes policy routing.
inline constexpr int maxPeers = 16;
inline constexpr int maxAllowedIps = 256;  // over all peers
inline constexpr int minAddressPrefixV4 = 8;
inline constexpr int minAddressPrefixV6 = 16;

// Helpers shared with the UAPI client and tests.
std::optional<IpPrefix> parseIpPrefix(const QString &text);
QHostAddress parseStrictAddress(const QString &text);  // null when not a plain IPv4/IPv6 literal
bool isValidHostName(const QString &host);             // a DNS name, never an all-numeric string
