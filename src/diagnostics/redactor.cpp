/*
 * Replaces private values in a text in a fixed order: first the literal values registered through
 * addKnown and addUser, then whatever the patterns match, and last the public IP addresses. Each
 * step works on the output of the one before, so moving a step can change what the later ones
 * still find. The literal list and the address numbers live in the Redactor, so values must be
 * registered before redact runs, and texts whose address numbers should agree must go through the
 * same object.
 */
#include "redactor.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace {
// 32 bytes in Base64 are 43 characters and one "=". The 43rd character carries only four bits of
// data, so its low two bits are zero and just the 16 letters in the second class can stand there.
const QRegularExpression wireGuardKey(QStringLiteral("[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]="));
const QRegularExpression keyLine(QStringLiteral("\\b(PrivateKey|PresharedKey)(\\s*=\\s*)\\S+"),
                                 QRegularExpression::CaseInsensitiveOption);
// A name that says a secret follows, then "=" or ":" (quoted or not, as in JSON), then the value.
const QRegularExpression namedSecret(
    QStringLiteral(
        "\\b(password|passwd|pwd|token|secret|authorization|cookie|api[_-]?key)(\\\\?[\"']?\\s*[:=]\\s*\\\\?[\"']?)"
        "(?:Bearer\\s+)?[^\\s\"'\\\\,;&}]+"),
    QRegularExpression::CaseInsensitiveOption);
const QRegularExpression bearer(QStringLiteral("\\bBearer\\s+[^\\s\"',;]+"), QRegularExpression::CaseInsensitiveOption);
// Verification codes are numbers: "code": "483920", code=483920.
const QRegularExpression namedCode(QStringLiteral("\\b(code)(\\\\?[\"']?\\s*[:=]\\s*\\\\?[\"']?)\\d{4,}"),
                                   QRegularExpression::CaseInsensitiveOption);
const QRegularExpression mailAddress(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"));
const QRegularExpression homePath(QStringLiteral("/home/[^/\\s\"']+"));
const QRegularExpression ipv4(QStringLiteral("(?<![\\d.])(?:\\d{1,3}\\.){3}\\d{1,3}(?![\\d.])"));
// Anything that could be an IPv6 address; QHostAddress decides.
const QRegularExpression ipv6(QStringLiteral("(?<![\\w:])[0-9A-Fa-f]{0,4}(?::[0-9A-Fa-f]{0,4}){2,7}(?![\\w:])"));

// Addresses anyone on the internet could reach: what identifies the user or a server.
bool isPublic(const QHostAddress &address)
{
    if (address.isLoopback() || address.isLinkLocal() || address.isMulticast() || address.isBroadcast()
        || address.isNull())
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        for (const auto &[network, length] :
             {std::pair{QStringLiteral("0.0.0.0"), 8}, std::pair{QStringLiteral("10.0.0.0"), 8},
              std::pair{QStringLiteral("100.64.0.0"), 10}, std::pair{QStringLiteral("172.16.0.0"), 12},
              std::pair{QStringLiteral("192.168.0.0"), 16}, std::pair{QStringLiteral("255.255.255.255"), 32}}) {
            if (address.isInSubnet(QHostAddress(network), length))
                return false;
        }
        return true;
    }
    // IPv6: global unicast only (unique-local fc00::/7 and the rest stay).
    return address.isGlobal() && !address.isUniqueLocalUnicast();
}

// Copies the text between matches unchanged and puts the callback's answer in place of each match.
// The replacement depends on the match, which the fixed replacement string of QString::replace
// cannot express.
QString replaceEach(const QString &text, const QRegularExpression &pattern,
                    const std::function<QString(const QRegularExpressionMatch &)> &replacement)
{
    QString result;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(last, match.capturedStart() - last) + replacement(match);
        last = match.capturedEnd();
    }
    // The tail after the last match; with no match `last` is still 0 and the whole text comes
    // back.
    return result + text.mid(last);
}
}  // namespace

void Redactor::addKnown(const QString &value, const QString &what)
{
    const QString trimmed = value.trimmed();
    // The length is counted after trimming, so " abc " is ignored too.
    if (trimmed.size() >= 4)
        m_known.append({trimmed, what});
}

void Redactor::addUser(const QString &homeFolder, const QString &loginName)
{
    // The folder skips the four-character minimum of addKnown. An empty path or "/" is left out,
    // since replacing "/" would turn every slash in the text into "~".
    if (homeFolder.size() > 1)
        m_known.append({homeFolder, QStringLiteral("~")});
    addKnown(loginName, QStringLiteral("login name"));
}

QString Redactor::redact(const QString &text)
{
    QString result = text;
    // Longest first: a token that contains the user name is taken out whole.
    std::stable_sort(m_known.begin(), m_known.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    // With the home folder /home/anna and the login name anna, the longer path goes first and
    // gives "~"; the other order would leave "/home/[login name]".
    for (const auto &[value, what] : std::as_const(m_known))
        result.replace(value, what == u"~" ? what : u'[' + what + u']');
    // Groups 1 and 2 put the name and its spacing back: "PrivateKey = abc" becomes "PrivateKey =
    // [key]", even though "abc" does not have the shape of a WireGuard key.
    result.replace(keyLine, QStringLiteral("\\1\\2[key]"));
    result.replace(wireGuardKey, QStringLiteral("[key]"));
    // The pattern swallows an optional "Bearer" before the value, so "Authorization: Bearer xyz"
    // becomes "Authorization: [redacted]". Otherwise the word "Bearer" would be taken for the
    // value and "xyz" would stay, with nothing left for the next pattern to recognise it by.
    result.replace(namedSecret, QStringLiteral("\\1\\2[redacted]"));
    result.replace(bearer, QStringLiteral("Bearer [redacted]"));
    result.replace(namedCode, QStringLiteral("\\1\\2[code]"));
    result.replace(mailAddress, QStringLiteral("[e-mail]"));
    result.replace(homePath, QStringLiteral("/home/[user]"));
    return replaceAddresses(result);
}

QString Redactor::replaceAddresses(const QString &text)
{
    const auto pseudonym = [this](const QRegularExpressionMatch &match) {
        const QHostAddress address(match.captured());
        return !address.isNull() && isPublic(address) ? pseudonymFor(address.toString()) : match.captured();
    };
    return replaceEach(replaceEach(text, ipv4, pseudonym), ipv6, pseudonym);
}

QString Redactor::pseudonymFor(const QString &address)
{
    auto it = m_addresses.find(address);
    // Entries are not removed, so the size plus one is an unused number: the first address gets 1,
    // the next new one 2.
    if (it == m_addresses.end())
        it = m_addresses.insert(address, int(m_addresses.size()) + 1);
    return QStringLiteral("[address %1]").arg(it.value());
}
