/*
 * Turns a profile's JSON text into an OperatorProfile or a list of problems, and writes profiles
 * back out. Text that is not a JSON object ends the reading at once. After that a Checker takes
 * the values out of the object and collects problems, and read() adds its own to the same list, so
 * one run can report several mistakes. A text that is missing or of the wrong type comes back
 * empty, and the later format checks skip it. The profile is handed out only when the list has
 * stayed empty.
 */
#include "base/operator_profile.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {
constexpr int ed25519KeyBytes = 32;
// 1 MiB (1,048,576 bytes); a file of exactly this size is still read.
constexpr qint64 maximumFileBytes = 1 << 20;

// Has to name each key that read() asks for, the optional ones too: a key left out here would be
// reported as a typing error in a correct profile.
const QStringList knownKeys = {QStringLiteral("name"),         QStringLiteral("accountHost"),
                               QStringLiteral("mirrors"),      QStringLiteral("configPublicKey"),
                               QStringLiteral("mailApi"),      QStringLiteral("geoipOrigin"),
                               QStringLiteral("officialSite"), QStringLiteral("videoSite"),
                               QStringLiteral("probePool"),    QStringLiteral("leakCheckZone")};

// Accepts a DNS name or a bare IP address. Callers that want only one of the two must test
// further, as leakCheckZone does.
bool isHostName(const QString &host)
{
    // The lookahead caps the whole name at 253 characters; each label has 1 to 63 (first, up to 61
    // between, last) and neither starts nor ends with a dash. An IPv4 address fits this pattern
    // too, so the QHostAddress test below matters for IPv6.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}["
                       "A-Za-z0-9])?)*$"));
    return name.match(host).hasMatch() || !QHostAddress(host).isNull();
}

// Shown in a problem: addresses only, cut short.
QString quoted(const QString &value)
{
    // The result stays within 80 characters between the quotes: a value of 81 is cut to 77 plus
    // three dots.
    return u'"' + (value.size() > 80 ? value.left(77) + QStringLiteral("...") : value) + u'"';
}

// Reads typed values from one JSON object and remembers what was wrong instead of stopping at the
// first mistake.
class Checker
{
public:
    explicit Checker(const QJsonObject &object)
        : m_object(object)
    {
    }

    // Public because read() appends the problems of its own checks; any entry here makes read()
    // withhold the profile.
    QStringList problems;

    // Returns the trimmed text, or an empty one when there is none to use. `required` governs only
    // a missing key: an optional key that is present but blank, null or a number is still a
    // problem.
    QString text(const QString &key, bool required = true)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined()) {
            if (required)
                problems << key + QStringLiteral(": missing");
            return {};
        }
        if (!value.isString() || value.toString().trimmed().isEmpty()) {
            problems << key + QStringLiteral(": must be a text that is not empty");
            return {};
        }
        return value.toString().trimmed();
    }

    QStringList list(const QString &key)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined()) {
            problems << key + QStringLiteral(": missing");
            return {};
        }
        if (!value.isArray()) {
            problems << key + QStringLiteral(": must be a list of texts");
            return {};
        }
        QStringList items;
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (!array.at(i).isString()) {
                problems << QStringLiteral("%1[%2]: must be a text").arg(key).arg(i);
                // Later items are still looked at, so several wrong ones are reported together.
                continue;
            }
            items << array.at(i).toString().trimmed();
        }
        return items;
    }

    // An https address with a host; `origin` refuses a path, a query or a fragment.
    QString httpsAddress(const QString &key, const QString &value, bool origin = false)
    {
        if (value.isEmpty())
            return value;
        const QUrl url(value, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty())
            problems << key + QStringLiteral(": %1 is not an HTTPS address").arg(quoted(value));
        else if (origin && ((!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() || url.hasFragment()))
            problems << key
                    + QStringLiteral(": %1 must be an origin (https://host[:port]), without a path").arg(quoted(value));
        // Returned as written even after a problem, since read() then drops the whole profile. A
        // lone "/" after an origin is accepted and kept.
        return value;
    }

    void unknownKeys()
    {
        // The comparison is case-sensitive: "mailAPI" is reported here, and text() then reports
        // "mailApi" as missing.
        for (const QString &key : m_object.keys()) {
            if (!knownKeys.contains(key))
                problems << QStringLiteral("%1: not a key of a profile (a typing error?)").arg(quoted(key));
        }
    }

private:
    QJsonObject m_object;
};

// "host:port" or "[v6]:port", port 1 to 65535; without a port when it may be left out.
bool isHostAndPort(const QString &entry, bool portRequired)
{
    QString host = entry;
    const qsizetype colon = entry.lastIndexOf(u':');
    const bool bracketed = entry.startsWith(u'[');
    // A colon inside brackets belongs to the address, so only one right after "]" starts a port:
    // "[2001:db8::1]:443" has port 443, "[2001:db8::1]" has none. Testing colon > 0 first keeps
    // the look at the character before it in range.
    if (colon > 0 && (!bracketed || entry.at(colon - 1) == u']')) {
        bool isNumber = false;
        const int port = entry.mid(colon + 1).toInt(&isNumber);
        if (!isNumber || port < 1 || port > 65535)
            return false;
        host = entry.left(colon);
    } else if (portRequired) {
        return false;
    }
    if (host.startsWith(u'[') && host.endsWith(u']'))
        return QHostAddress(host.mid(1, host.size() - 2)).protocol() == QAbstractSocket::IPv6Protocol;
    // An IPv6 address without brackets is ambiguous and refused. "2001:db8::1" is first split into
    // port 1 and host "2001:db8:", which still holds a colon. The colon test is needed because
    // isHostName() alone would accept the "::1" left over from "::1:443".
    return !host.contains(u':') && isHostName(host);
}
}  // namespace

OperatorProfile::Reading OperatorProfile::read(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt, {QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset)}};
    if (!document.isObject())
        return {std::nullopt, {QStringLiteral("not a JSON object")}};

    const QJsonObject object = document.object();
    // Lets the count checks below run only on real lists; a missing key would otherwise be
    // reported a second time as "0 given".
    const auto isList = [&](const QString &key) { return object.value(key).isArray(); };
    Checker check(object);
    check.unknownKeys();
    OperatorProfile profile;
    profile.name = check.text(QStringLiteral("name"));
    // With the Unicode option \w covers letters and digits of other scripts, so a name such as
    // "Öst 1" is accepted.
    static const QRegularExpression plainName(QStringLiteral("^[\\w .-]{1,64}$"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    if (!profile.name.isEmpty() && !plainName.match(profile.name).hasMatch())
        check.problems << QStringLiteral("name: at most 64 letters, digits, spaces, dots, dashes or underscores");

    profile.accountHost = check.text(QStringLiteral("accountHost"));
    if (!profile.accountHost.isEmpty() && !isHostAndPort(profile.accountHost, false))
        check.problems << QStringLiteral(
                              "accountHost: %1 is not a host name with an optional port (no https://, no path)")
                              .arg(quoted(profile.accountHost));

    profile.mirrors = check.list(QStringLiteral("mirrors"));
    if (isList(QStringLiteral("mirrors")) && profile.mirrors.size() != mirrorCount)
        check.problems << QStringLiteral("mirrors: %1 given, %2 needed").arg(profile.mirrors.size()).arg(mirrorCount);
    for (qsizetype i = 0; i < profile.mirrors.size(); ++i)
        check.httpsAddress(QStringLiteral("mirrors[%1]").arg(i), profile.mirrors[i]);

    profile.configPublicKey = check.text(QStringLiteral("configPublicKey"));
    if (!profile.configPublicKey.isEmpty()) {
        // Aborting on errors matters: the default decoding skips illegal characters, and a
        // mistyped key could pass. The 32 bytes take 44 Base64 characters including one "=". The
        // problems below give sizes only, never the key.
        const auto decoded = QByteArray::fromBase64Encoding(profile.configPublicKey.toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            check.problems << QStringLiteral("configPublicKey: not Base64");
        else if (decoded.decoded.size() != ed25519KeyBytes)
            check.problems << QStringLiteral("configPublicKey: an Ed25519 public key is %1 bytes, this one is %2")
                                  .arg(ed25519KeyBytes)
                                  .arg(decoded.decoded.size());
    }

    // These two must be bare origins; officialSite and videoSite further down may carry a path.
    profile.mailApi = check.httpsAddress(QStringLiteral("mailApi"), check.text(QStringLiteral("mailApi")), true);
    profile.geoipOrigin = check.httpsAddress(QStringLiteral("geoipOrigin"), check.text(QStringLiteral("geoipOrigin")),
                                             true);
    profile.officialSite = check.httpsAddress(QStringLiteral("officialSite"),
                                              check.text(QStringLiteral("officialSite")));
    profile.videoSite = check.httpsAddress(QStringLiteral("videoSite"), check.text(QStringLiteral("videoSite"), false));

    profile.leakCheckZone = check.text(QStringLiteral("leakCheckZone"), false);
    if (!profile.leakCheckZone.isEmpty()
        && (!isHostName(profile.leakCheckZone) || !QHostAddress(profile.leakCheckZone).isNull()))
        check.problems << QStringLiteral("leakCheckZone: %1 is not a DNS name").arg(quoted(profile.leakCheckZone));

    profile.probePool = check.list(QStringLiteral("probePool"));
    // Entries are compared as trimmed text, so two spellings of one host count as different.
    QSet<QString> seen;
    for (qsizetype i = 0; i < profile.probePool.size(); ++i) {
        const QString &entry = profile.probePool[i];
        if (!isHostAndPort(entry, true))
            check.problems << QStringLiteral("probePool[%1]: %2 is not host:port").arg(i).arg(quoted(entry));
        else if (seen.contains(entry))
            check.problems << QStringLiteral("probePool[%1]: %2 is listed twice").arg(i).arg(quoted(entry));
        // Inserted after the test, or each entry would be found as its own duplicate. An entry
        // listed three times gives two problems.
        seen.insert(entry);
    }
    if (isList(QStringLiteral("probePool"))
        && (profile.probePool.size() < minimumProbeCandidates || profile.probePool.size() > maximumProbeCandidates))
        check.problems << QStringLiteral("probePool: %1 candidates, between %2 and %3 needed")
                              .arg(profile.probePool.size())
                              .arg(minimumProbeCandidates)
                              .arg(maximumProbeCandidates);

    // The one place where a filled profile can leave: values that failed a check are dropped here
    // together with the rest.
    if (!check.problems.isEmpty())
        return {std::nullopt, check.problems};
    return {profile, {}};
}

OperatorProfile::Reading OperatorProfile::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, {QStringLiteral("cannot read %1: %2").arg(path, file.errorString())}};
    // Checked before readAll(), so that a wrongly chosen huge file is not loaded into memory.
    if (file.size() > maximumFileBytes)
        return {std::nullopt, {QStringLiteral("%1 is larger than a profile can be").arg(path)}};
    return read(file.readAll());
}

// Uses the constants that read() checks, so the list lengths stay right when those change. The
// key's placeholder is not Base64, so read() refuses the skeleton until a real key is filled in.
QByteArray OperatorProfile::skeleton()
{
    QJsonArray mirrors;
    for (int i = 1; i <= mirrorCount; ++i)
        mirrors << QStringLiteral("https://mirror%1.example.net/config.js").arg(i);
    QJsonArray pool;
    // 203.0.113.x and example.net are reserved for documentation, so the samples name no real
    // server.
    for (int i = 1; i <= minimumProbeCandidates; ++i)
        pool << QStringLiteral("203.0.113.%1:51820").arg(i);
    const QJsonObject object{
        {QStringLiteral("name"), QStringLiteral("Example provider")},
        {QStringLiteral("accountHost"), QStringLiteral("api.example.net")},
        {QStringLiteral("mirrors"), mirrors},
        {QStringLiteral("configPublicKey"), QStringLiteral("<velmora-config keygen FILE prints it>")},
        {QStringLiteral("mailApi"), QStringLiteral("https://mail.example.net")},
        {QStringLiteral("geoipOrigin"), QStringLiteral("https://geoip.example.net")},
        {QStringLiteral("officialSite"), QStringLiteral("https://www.example.net")},
        {QStringLiteral("videoSite"), QStringLiteral("https://video.example.net/")},
        {QStringLiteral("probePool"), pool},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray OperatorProfile::probePoolText() const
{
    // The added newline ends the last entry like the others; an empty pool gives a single newline.
    return (probePool.join(u'\n') + u'\n').toUtf8();
}

QByteArray OperatorProfile::toJson() const
{
    QJsonObject object{
        {QStringLiteral("name"), name},
        {QStringLiteral("accountHost"), accountHost},
        {QStringLiteral("mirrors"), QJsonArray::fromStringList(mirrors)},
        {QStringLiteral("configPublicKey"), configPublicKey},
        {QStringLiteral("mailApi"), mailApi},
        {QStringLiteral("geoipOrigin"), geoipOrigin},
        {QStringLiteral("officialSite"), officialSite},
        {QStringLiteral("probePool"), QJsonArray::fromStringList(probePool)},
    };
    // Optional keys are written only when set: read() takes a missing one as empty but refuses one
    // that is present and blank.
    if (!videoSite.isEmpty())
        object.insert(QStringLiteral("videoSite"), videoSite);
    if (!leakCheckZone.isEmpty())
        object.insert(QStringLiteral("leakCheckZone"), leakCheckZone);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
