#include "redactor.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <functional>

namespace {
const QRegularExpression wireGuardKey(QStringLiteral("[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]="));
const QRegularExpression keyLine(QStringLiteral("\\b(PrivateKey|PresharedKey)(\\s*=\\s*)\\S+"),
                                 QRegularExpression::CaseInsensitiveOption);
// A name that says a secret follows, then "=" or ":" (quoted or not, as in JSON), then the value.
const QRegularExpression namedSecret(
    QStringLiteral(
        "\\b(password|passwd|pwd|token|secret|authorization|cookie|api[_-]?key)(\\\\?[\"']?\\s*[:=]\\s*\\\\?[\"']?)"
        "(?:Bearer\\s+)?[^\\s\"'\\\\,;&}]+"),
    QRegularExpression::CaseInsensitiveOption);
// A user name where it is named ("username=…", "userName":"…"): also one the store does not
// know yet, as in a registration.
const QRegularExpression namedUser(
    QStringLiteral("\\b(user_?name)(\\\\?[\"']?\\s*[:=]\\s*\\\\?[\"']?)(?!\\[)[^\\s\"'\\\\,;&}]+"),
    QRegularExpression::CaseInsensitiveOption);
const QRegularExpression percentEncoded(QStringLiteral("%([0-9A-Fa-f]{2})"));
const QRegularExpression bearer(QStringLiteral("\\bBearer\\s+[^\\s\"',;]+"), QRegularExpression::CaseInsensitiveOption);
// Verification codes are numbers: "code": "483920", code=483920.
const QRegularExpression namedCode(QStringLiteral("\\b(code)(\\\\?[\"']?\\s*[:=]\\s*\\\\?[\"']?)\\d{4,}"),
                                   QRegularExpression::CaseInsensitiveOption);
const QRegularExpression mailAddress(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"));
const QRegularExpression homePath(QStringLiteral("/home/[^/\\s\"']+"));
// Not part of a longer dotted number, but ending a sentence too ("… 203.0.113.5." before a
// space or the end).
const QRegularExpression ipv4(QStringLiteral("(?<![\\d.])(?:\\d{1,3}\\.){3}\\d{1,3}(?!\\d|\\.\\S)"));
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
    return result + text.mid(last);
}

// Printable characters written as "%XX" (a form-encoded query, a URL) read as what they
// encode, so the patterns see them. Spaces and control characters stay encoded (nothing
// decoded can start a line of its own), and so do "%" and hex digits: no decoded character
// can make a new "%XX", so a redacted text stays as it is when redacted again.
QString decodedPercents(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    return replaceEach(text, percentEncoded, [](const QRegularExpressionMatch &match) {
        const QChar decoded(match.captured(1).toInt(nullptr, 16));
        const bool kept = decoded.unicode() <= 0x20 || decoded.unicode() >= 0x7f || decoded == u'%'
            || std::isxdigit(static_cast<unsigned char>(decoded.toLatin1()));
        return kept ? match.captured() : QString(decoded);
    });
}
}  // namespace

Redactor::Redactor(Addresses addresses)
    : m_addressForm(addresses)
{
}

void Redactor::addKnown(const QString &value, const QString &what)
{
    const QString trimmed = value.trimmed();
    if (trimmed.size() >= 4)
        m_known.append({trimmed, u'[' + what + u']', false});
}

void Redactor::addName(const QString &name, const QString &what)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        m_known.append({trimmed, u'[' + what + u']', true});
}

void Redactor::addUser(const QString &homeFolder, const QString &loginName)
{
    if (homeFolder.size() > 1)
        m_known.append({homeFolder, QStringLiteral("~"), false});
    addName(loginName, QStringLiteral("login name"));
}

QString Redactor::redact(const QString &text)
{
    QString result = replaceKnown(decodedPercents(text));
    result.replace(keyLine, QStringLiteral("\\1\\2[key]"));
    result.replace(wireGuardKey, QStringLiteral("[key]"));
    result.replace(namedSecret, QStringLiteral("\\1\\2[redacted]"));
    result.replace(namedUser, QStringLiteral("\\1\\2[user name]"));
    result.replace(bearer, QStringLiteral("Bearer [redacted]"));
    result.replace(namedCode, QStringLiteral("\\1\\2[code]"));
    result.replace(mailAddress, QStringLiteral("[e-mail]"));
    result.replace(homePath, QStringLiteral("/home/[user]"));
    return replaceAddresses(result);
}

// All known values in one pass, the longest first where several start at the same place (a
// token that contains the user name goes whole), so no placeholder is taken apart again.
QString Redactor::replaceKnown(const QString &text) const
{
    if (m_known.isEmpty())
        return text;
    QList<Known> known = m_known;
    std::stable_sort(known.begin(), known.end(),
                     [](const Known &a, const Known &b) { return a.value.size() > b.value.size(); });
    QStringList alternatives;
    QHash<QString, QString> shown;
    for (const Known &value : std::as_const(known)) {
        const QString escaped = QRegularExpression::escape(value.value);
        alternatives << (value.wholeWord ? QStringLiteral("(?<!\\w)%1(?!\\w)").arg(escaped) : escaped);
        if (!shown.contains(value.value))  // a value known twice is shown as it was first named
            shown.insert(value.value, value.shown);
    }
    const QRegularExpression pattern(alternatives.join(u'|'));
    return replaceEach(text, pattern,
                       [&shown](const QRegularExpressionMatch &match) { return shown.value(match.captured()); });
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
    if (m_addressForm == Addresses::unnumbered)
        return QStringLiteral("[address]");
    auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        it = m_addresses.insert(address, int(m_addresses.size()) + 1);
    return QStringLiteral("[address %1]").arg(it.value());
}
