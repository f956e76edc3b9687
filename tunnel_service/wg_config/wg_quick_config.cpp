/*
 * Turns wg-quick text into a WgQuickConfig, or into one error text for the first problem met. A
 * Parser object walks the lines in order, keeping the current section and filling its config as it
 * goes; the free functions above it check single values. Failures travel as a ParseError exception
 * from any depth up to parseWgQuickConfig(), which turns them into a result, so a half-filled
 * config never gets out. Checks for missing parts wait until the last line has been read, because
 * sections and keys may come in any order.
 */
#include "wg_quick_config.h"

#include <QRegularExpression>

namespace {

// Thrown by the value checks and the Parser, and caught in parseWgQuickConfig(); it must not leave
// this translation unit.
struct ParseError {
    QString message;
};

// Errors reach the client and its log: they name the line and the key, never a value,
// since a mistyped line may hold the private key.
QString lineError(int line, const QString &what)
{
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

QByteArray parseKey(const QString &value, int line, const QString &keyName)
{
    // 32 bytes take 43 base64 characters and one "=". Those 43 characters carry 258 bits, two more
    // than the key has, so the last one must end in two zero bits: only the 16 letters and digits
    // listed do (A is 0, E is 4, up to 8, which is 60). A match therefore decodes to exactly 32
    // bytes.
    static const QRegularExpression base64Key(QStringLiteral("^[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=$"));
    if (!base64Key.match(value).hasMatch())
        throw ParseError{lineError(line, keyName + QStringLiteral(" is not a base64-encoded 32-byte key"))};
    return QByteArray::fromBase64(value.toLatin1());
}

int parseInt(const QString &value, int min, int max, int line, const QString &keyName)
{
    // Six digits at most keep toInt() from overflowing, and signs and spaces are refused. A value
    // like 999999 passes here and fails the range check.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(value).hasMatch())
        throw ParseError{lineError(line, QStringLiteral("%1 is not a number").arg(keyName))};
    const int n = value.toInt();
    if (n < min || n > max)
        throw ParseError{lineError(line, QStringLiteral("%1 is outside %2..%3").arg(keyName).arg(min).arg(max))};
    return n;
}

QStringList splitList(const QString &value)
{
    QStringList items;
    for (const QString &item : value.split(u','))
        items << item.trimmed();
    return items;
}

IpPrefix parsePrefixOrThrow(const QString &item, int line, const QString &keyName)
{
    const auto prefix = parseIpPrefix(item);
    if (!prefix)
        throw ParseError{lineError(
            line,
            QStringLiteral("%1 holds an item that is not an address with an optional prefix length").arg(keyName))};
    return *prefix;
}

void parseEndpoint(const QString &value, WgPeer &peer, int line)
{
    // [v6]:port, v4:port or name:port
    static const QRegularExpression bracketed(QStringLiteral("^\\[([0-9A-Fa-f:.]+)\\]:([0-9]{1,5})$"));
    // The host part may hold no colon, so an IPv6 address without brackets, such as ::1:51820,
    // matches neither form and is refused rather than split at a guessed place.
    static const QRegularExpression plain(QStringLiteral("^([^:\\[\\]]+):([0-9]{1,5})$"));
    QString host;
    QString port;
    if (const auto m = bracketed.match(value); m.hasMatch()) {
        host = m.captured(1);
        port = m.captured(2);
        if (parseStrictAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            throw ParseError{lineError(line, QStringLiteral("Endpoint has no valid IPv6 address"))};
    } else if (const auto m2 = plain.match(value); m2.hasMatch()) {
        host = m2.captured(1);
        port = m2.captured(2);
        if (parseStrictAddress(host).isNull() && !isValidHostName(host))
            throw ParseError{lineError(line, QStringLiteral("Endpoint has no valid host"))};
    } else {
        throw ParseError{lineError(line, QStringLiteral("Endpoint is not host:port"))};
    }
    peer.endpointHost = host;
    // Five digits can still spell 99999, so the range is checked before the value is narrowed to
    // 16 bits, where it would wrap around.
    peer.endpointPort = quint16(parseInt(port, 1, 65535, line, QStringLiteral("Endpoint port")));
}

// Good for one text only: the config, the section and the counters build up in members and are not
// cleared between calls to parse().
class Parser
{
public:
    WgQuickConfig parse(const QString &text)
    {
        const QStringList lines = text.split(u'\n');
        for (int i = 0; i < lines.size(); ++i)
            parseLine(lines[i], i + 1);
        if (!m_sawInterface)
            throw ParseError{QStringLiteral("no [Interface] section")};
        if (m_config.privateKey.isEmpty())
            throw ParseError{QStringLiteral("[Interface] has no PrivateKey")};
        if (m_config.peers.isEmpty())
            throw ParseError{QStringLiteral("no [Peer] section")};
        // Checked here and not when a section ends, since PublicKey may be the last line of its
        // section. The number counts [Peer] headers from 1.
        for (int i = 0; i < m_config.peers.size(); ++i)
            if (m_config.peers[i].publicKey.isEmpty())
                throw ParseError{QStringLiteral("[Peer] number %1 has no PublicKey").arg(i + 1)};
        return m_config;
    }

private:
    enum class Section { None, Interface, Peer };

    void parseLine(QString raw, int line)
    {
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        // A "#" starts a comment anywhere in the line, also after a value; no value accepted here
        // can contain one.
        const int hash = raw.indexOf(u'#');
        const QString stripped = (hash >= 0 ? raw.left(hash) : raw).trimmed();
        if (stripped.isEmpty())
            return;
        if (stripped.startsWith(u'[')) {
            startSection(stripped, line);
            return;
        }
        // The first "=" is the separator, so the padding at the end of a base64 key stays in the
        // value. The test refuses both a line without "=" (-1) and one with an empty key (0).
        const int eq = stripped.indexOf(u'=');
        if (eq <= 0)
            throw ParseError{lineError(line, QStringLiteral("expected 'Key = Value'"))};
        const QString key = stripped.left(eq).trimmed().toLower();
        const QString value = stripped.mid(eq + 1).trimmed();
        if (m_section == Section::None)
            throw ParseError{lineError(line, QStringLiteral("key outside of a section"))};
        if (m_section == Section::Interface)
            interfaceKey(key, value, line);
        else
            peerKey(key, value, line);
    }

    void startSection(const QString &header, int line)
    {
        const QString name = header.toLower();
        if (name == QLatin1String("[interface]")) {
            if (m_sawInterface)
                throw ParseError{lineError(line, QStringLiteral("second [Interface] section"))};
            m_sawInterface = true;
            m_section = Section::Interface;
        } else if (name == QLatin1String("[peer]")) {
            if (m_config.peers.size() == maxPeers)
                throw ParseError{lineError(line, QStringLiteral("more than %1 [Peer] sections").arg(maxPeers))};
            m_section = Section::Peer;
            m_config.peers.append(WgPeer{});
            // Keys already seen belong to the previous peer. Forgetting the [Interface] ones too
            // does no harm, because that section cannot be opened a second time.
            m_seen.clear();
        } else {
            throw ParseError{lineError(line, QStringLiteral("unknown section header"))};
        }
    }

    // Single-valued keys may appear once per section.
    void once(const QString &key, int line)
    {
        const QString scoped = (m_section == Section::Interface ? QStringLiteral("i:") : QStringLiteral("p:")) + key;
        if (m_seen.contains(scoped))
            throw ParseError{lineError(line, QStringLiteral("%1 given twice").arg(key))};
        m_seen << scoped;
    }

    // Returns true when the key was one of these and has been dealt with. Only the line and key
    // name are recorded, not the command, and repeats are allowed because once() is not called.
    bool hookOrSaveConfig(const QString &key, int line)
    {
        static const QStringList ignored = {QStringLiteral("preup"), QStringLiteral("postup"),
                                            QStringLiteral("predown"), QStringLiteral("postdown"),
                                            QStringLiteral("saveconfig")};
        if (!ignored.contains(key))
            return false;
        m_config.ignoredKeys << QStringLiteral("line %1: %2").arg(line).arg(key);
        return true;
    }

    void interfaceKey(const QString &key, const QString &value, int line)
    {
        if (hookOrSaveConfig(key, line))
            return;
        if (key == QLatin1String("privatekey")) {
            once(key, line);
            m_config.privateKey = parseKey(value, line, QStringLiteral("PrivateKey"));
        } else if (key == QLatin1String("address")) {
            // Address, DNS and AllowedIPs skip once(): repeated lines add to the lists, as
            // wg-quick allows.
            for (const QString &item : splitList(value)) {
                const IpPrefix p = parsePrefixOrThrow(item, line, QStringLiteral("Address"));
                // The kernel adds a main-table route for an address's prefix: a very short
                // one (fd00::2/0) would route much or all traffic outside the tunnel's
                // policy routing.
                const int shortest = p.isIPv6() ? minAddressPrefixV6 : minAddressPrefixV4;
                if (p.length < shortest)
                    throw ParseError{
                        lineError(line, QStringLiteral("Address has a prefix shorter than /%1").arg(shortest))};
                m_config.addresses << p;
            }
        } else if (key == QLatin1String("dns")) {
            for (const QString &item : splitList(value)) {
                const QHostAddress a = parseStrictAddress(item);
                if (!a.isNull())
                    m_config.dnsServers << a;
                else if (isValidHostName(item))
                    m_config.dnsSearchDomains << item;
                else
                    throw ParseError{
                        lineError(line, QStringLiteral("DNS holds an item that is neither an address nor a domain"))};
            }
        } else if (key == QLatin1String("mtu")) {
            once(key, line);
            m_config.mtu = parseInt(value, 576, 65535, line, QStringLiteral("MTU"));
        } else if (key == QLatin1String("listenport")) {
            once(key, line);
            // A written 0 is refused, so 0 in the result can only mean that no port was given. The
            // same holds for MTU.
            m_config.listenPort = parseInt(value, 1, 65535, line, QStringLiteral("ListenPort"));
        } else {
            throw ParseError{lineError(line, QStringLiteral("unsupported key in [Interface]"))};
        }
    }

    void peerKey(const QString &key, const QString &value, int line)
    {
        // Here a hook key is an error, not something to ignore. The entry just added to
        // ignoredKeys is lost with the rest of the config when this throws.
        if (hookOrSaveConfig(key, line))
            throw ParseError{lineError(line, QStringLiteral("%1 does not belong in [Peer]").arg(key))};
        // Cannot be empty: the section becomes Peer only in startSection(), which appends a peer
        // at the same time.
        WgPeer &peer = m_config.peers.last();
        if (key == QLatin1String("publickey")) {
            once(key, line);
            peer.publicKey = parseKey(value, line, QStringLiteral("PublicKey"));
        } else if (key == QLatin1String("presharedkey")) {
            once(key, line);
            peer.presharedKey = parseKey(value, line, QStringLiteral("PresharedKey"));
        } else if (key == QLatin1String("allowedips")) {
            for (const QString &item : splitList(value)) {
                // Each one is a route the service sets up while nobody else is answered.
                if (++m_allowedIpCount > maxAllowedIps)
                    throw ParseError{
                        lineError(line, QStringLiteral("AllowedIPs: more than %1 in all").arg(maxAllowedIps))};
                peer.allowedIps << parsePrefixOrThrow(item, line, QStringLiteral("AllowedIPs"));
            }
        } else if (key == QLatin1String("endpoint")) {
            once(key, line);
            parseEndpoint(value, peer, line);
        } else if (key == QLatin1String("persistentkeepalive")) {
            once(key, line);
            peer.persistentKeepalive = value.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0
                ? 0
                : parseInt(value, 0, 65535, line, QStringLiteral("PersistentKeepalive"));
        } else {
            throw ParseError{lineError(line, QStringLiteral("unsupported key in [Peer]"))};
        }
    }

    WgQuickConfig m_config;
    Section m_section = Section::None;
    bool m_sawInterface = false;
    // Runs over all peers and is not reset at a [Peer] header; duplicates count too, and item 257
    // is refused.
    int m_allowedIpCount = 0;
    QStringList m_seen;
};

}  // namespace

std::optional<IpPrefix> parseIpPrefix(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9A-Fa-f:.]+)(?:/([0-9]{1,3}))?$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QHostAddress address = parseStrictAddress(m.captured(1));
    if (address.isNull())
        return std::nullopt;
    const auto protocol = address.protocol();
    if (protocol != QAbstractSocket::IPv4Protocol && protocol != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    const int maxLength = protocol == QAbstractSocket::IPv4Protocol ? 32 : 128;
    const int length = m.captured(2).isEmpty() ? maxLength : m.captured(2).toInt();
    if (length > maxLength)
        return std::nullopt;
    return IpPrefix{address, length};
}

QHostAddress parseStrictAddress(const QString &text)
{
    // Qt also takes shorthand like "10.1"; a configuration must spell addresses out.
    static const QRegularExpression dottedQuad(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    if (!text.contains(u':') && !dottedQuad.match(text).hasMatch())
        return {};
    QHostAddress address;
    // setAddress() refuses what the pattern lets through, such as 256.1.1.1. An address with a
    // scope, like fe80::1%eth0, is refused as well.
    if (!address.setAddress(text) || !address.scopeId().isEmpty())
        return {};
    return address;
}

bool isValidHostName(const QString &host)
{
    // Digits and dots alone would fit the name pattern below, so a mistyped address such as 10.0.1
    // would otherwise pass as a host name.
    if (!parseStrictAddress(host).isNull() || QRegularExpression(QStringLiteral("^[0-9.]+$")).match(host).hasMatch())
        return false;
    // At most 253 characters in all, in labels of 1 to 63 (one, up to 61 more, one) that neither
    // start nor end with a hyphen; thus a name cannot look like a command option. One trailing dot
    // is allowed.
    static const QRegularExpression name(QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)("
                                                        "\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return name.match(host).hasMatch();
}

WgQuickParseResult parseWgQuickConfig(const QString &text)
{
    try {
        return {Parser().parse(text), {}};
    } catch (const ParseError &e) {
        return {std::nullopt, e.message};
    }
}
