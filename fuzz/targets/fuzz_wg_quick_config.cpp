// The wg-quick configuration comes from the network (the remote configuration) and reaches
// the privileged tunnel service. Beyond not crashing: a configuration that parses prints
// back to text that parses to the same configuration, every key is 32 bytes, every number
// is in its range, and an error never quotes a key.
#include "fuzz_support.h"
#include "wg_quick_config.h"

#include <QRegularExpression>

namespace {

// An empty list gives an empty string, which print() avoids by leaving the whole key out in that
// case.
QString joined(const QList<IpPrefix> &prefixes)
{
    QStringList items;
    for (const IpPrefix &p : prefixes)
        items << p.toString();
    return items.join(QStringLiteral(", "));
}

// Writes a parsed configuration back as wg-quick text (without the hook keys, which are
// never acted upon and not kept).
QString print(const WgQuickConfig &config)
{
    // The key is held as raw bytes and written as base64, so 32 bytes become 44 characters. It is
    // printed unconditionally, since checkRanges() has already required those 32 bytes.
    QString text = QStringLiteral("[Interface]\nPrivateKey = ") + QString::fromLatin1(config.privateKey.toBase64());
    if (!config.addresses.isEmpty())
        text += QStringLiteral("\nAddress = ") + joined(config.addresses);
    // Servers and search domains share the one DNS key, servers first. They are kept as two lists
    // in the configuration and same() compares each in order, so the parser has to separate them
    // again.
    QStringList dns;
    for (const QHostAddress &a : config.dnsServers)
        dns << a.toString();
    dns << config.dnsSearchDomains;
    if (!dns.isEmpty())
        text += QStringLiteral("\nDNS = ") + dns.join(QStringLiteral(", "));
    // Zero means the key was not given, here and for the port and keepalive below. It is left out
    // of the text, and reading that text back has to yield zero again.
    if (config.mtu)
        text += QStringLiteral("\nMTU = %1").arg(config.mtu);
    if (config.listenPort)
        text += QStringLiteral("\nListenPort = %1").arg(config.listenPort);
    for (const WgPeer &peer : config.peers) {
        text += QStringLiteral("\n\n[Peer]\nPublicKey = ") + QString::fromLatin1(peer.publicKey.toBase64());
        if (!peer.presharedKey.isEmpty())
            text += QStringLiteral("\nPresharedKey = ") + QString::fromLatin1(peer.presharedKey.toBase64());
        if (!peer.allowedIps.isEmpty())
            text += QStringLiteral("\nAllowedIPs = ") + joined(peer.allowedIps);
        // checkRanges() ensures that host and port are both set or both missing, so testing the
        // host is enough.
        if (!peer.endpointHost.isEmpty()) {
            // A colon marks an IPv6 host, which needs brackets to keep its own colons apart from
            // the port's: fd00::1 with port 51820 prints as [fd00::1]:51820.
            const bool v6 = peer.endpointHost.contains(u':');
            text += QStringLiteral("\nEndpoint = ") + (v6 ? u'[' + peer.endpointHost + u']' : peer.endpointHost) + u':'
                + QString::number(peer.endpointPort);
        }
        if (peer.persistentKeepalive)
            text += QStringLiteral("\nPersistentKeepalive = %1").arg(peer.persistentKeepalive);
    }
    return text + u'\n';
}

// Order counts: the same prefixes in another order are a difference. Sizes are compared first, so
// the shared index stays inside both lists.
bool samePrefixes(const QList<IpPrefix> &a, const QList<IpPrefix> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].address != b[i].address || a[i].length != b[i].length)
            return false;
    return true;
}

// Compares field by field. A new field of the configuration or of a peer must be added both here
// and in print(), or its loss on the way through text goes unnoticed.
bool same(const WgQuickConfig &a, const WgQuickConfig &b)
{
    if (a.privateKey != b.privateKey || !samePrefixes(a.addresses, b.addresses) || a.dnsServers != b.dnsServers
        || a.dnsSearchDomains != b.dnsSearchDomains || a.mtu != b.mtu || a.listenPort != b.listenPort
        || a.peers.size() != b.peers.size())
        return false;
    for (qsizetype i = 0; i < a.peers.size(); ++i) {
        const WgPeer &p = a.peers[i];
        const WgPeer &q = b.peers[i];
        if (p.publicKey != q.publicKey || p.presharedKey != q.presharedKey || !samePrefixes(p.allowedIps, q.allowedIps)
            || p.endpointHost != q.endpointHost || p.endpointPort != q.endpointPort
            || p.persistentKeepalive != q.persistentKeepalive)
            return false;
    }
    return true;
}

// Runs before print(), which relies on these rules. Zero is allowed for the MTU, port and
// keepalive because it stands for a key that is not set.
void checkRanges(const WgQuickConfig &config)
{
    FUZZ_CHECK(config.privateKey.size() == 32);
    FUZZ_CHECK(config.mtu == 0 || (config.mtu >= 576 && config.mtu <= 65535));
    FUZZ_CHECK(config.listenPort >= 0 && config.listenPort <= 65535);
    FUZZ_CHECK(!config.peers.isEmpty());
    for (const WgPeer &peer : config.peers) {
        FUZZ_CHECK(peer.publicKey.size() == 32);
        FUZZ_CHECK(peer.presharedKey.isEmpty() || peer.presharedKey.size() == 32);
        // Both sides are truth values, so this demands host and port together or neither: a host
        // with port 0 fails, and so does a port without a host.
        FUZZ_CHECK(peer.endpointHost.isEmpty() == (peer.endpointPort == 0));
        FUZZ_CHECK(peer.persistentKeepalive >= 0 && peer.persistentKeepalive <= 65535);
        // The host becomes a command argument: never an option, never white space.
        FUZZ_CHECK(!peer.endpointHost.startsWith(u'-'));
        FUZZ_CHECK(!peer.endpointHost.contains(QRegularExpression(QStringLiteral("\\s"))));
    }
}

// The values of the key lines that appear nowhere else in the text.
QStringList uniqueKeyValues(const QString &text)
{
    // Matches key names in any case, line by line. The capture is lazy and trailing white space
    // lies outside it, so "PrivateKey = abcdefgh  " yields "abcdefgh", also before a carriage
    // return.
    static const QRegularExpression keyLine(QStringLiteral("^\\s*(?:privatekey|presharedkey)\\s*=\\s*([^#\\r]*?)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::MultilineOption);
    QStringList values;
    for (auto it = keyLine.globalMatch(text); it.hasNext();) {
        const QString value = it.next().captured(1);
        // A short value may occur in an error's wording by chance, and a repeated one may be
        // quoted from another place. With "PrivateKey = Endpoint" and an Endpoint line below it,
        // the count is 2 and the value is passed over.
        if (value.size() >= 8 && text.count(value) == 1)
            values << value;
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const WgQuickParseResult result = parseWgQuickConfig(text);
    // Exactly one of the two is present: a configuration without an error, or an error without a
    // configuration.
    FUZZ_CHECK(result.config.has_value() == result.error.isEmpty());
    if (!result.config) {
        for (const QString &value : uniqueKeyValues(text))
            FUZZ_CHECK(!result.error.contains(value));
        return 0;
    }
    checkRanges(*result.config);
    // Configurations are compared rather than texts, because print() uses its own layout and key
    // order and drops comments.
    const WgQuickParseResult again = parseWgQuickConfig(print(*result.config));
    FUZZ_CHECK(again.config.has_value());
    FUZZ_CHECK(same(*result.config, *again.config));
    return 0;
}
