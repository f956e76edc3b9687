/*
 * Keeps the settings as text in one map, filled in layers where a later one overwrites an earlier:
 * the table's defaults, the operator profile, the environment, and then the options given to
 * applyArguments. The definitions table drives the defaults, the variable and option names, the
 * parsing of arguments and the listing. Numbers and lists are parsed from the text when they are
 * read, with a fallback for numbers that do not parse.
 */
#include "base/app_settings.h"

#include "base/operator_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <array>

// Set at build time (CMake's VELMORA_CONFIG_PUBLIC_KEY); empty trusts no document.
#ifndef VELMORA_CONFIG_PUBLIC_KEY_DEFAULT
#define VELMORA_CONFIG_PUBLIC_KEY_DEFAULT ""
#endif

namespace {

struct Definition {
    AppSettings::Key key;
    const char *name;  // upper-case name used in VELMORA_<NAME>
    const char *defaultValue;
};

// Each Key needs a row here, because definitionOf has no answer for a key without one. The order
// of the rows is the order of keys() and listing().
constexpr std::array definitions{
    Definition{AppSettings::Key::AccountHost, "ACCOUNT_HOST", "api.velmora-vpn.com"},
    Definition{AppSettings::Key::Mirrors, "MIRRORS",
               "https://gitee.com/velmora-vpn/templates/raw/main/js/index.js,"
               "https://codeberg.org/velmora-vpn/templates/raw/branch/main/js/index.js,"
               "https://raw.githack.com/velmora-vpn/templates/js/index.js,"
               "https://cdn.jsdelivr.net/gh/velmora-vpn/templates@main/js/index.js"},
    Definition{AppSettings::Key::MailApi, "MAIL_API", "https://www.1secmail.com"},
    Definition{AppSettings::Key::GeoipOrigin, "GEOIP_ORIGIN", "https://geoip.velmora-vpn.com"},
    Definition{AppSettings::Key::OfficialSite, "OFFICIAL_SITE", "https://velmora-vpn.com"},
    Definition{AppSettings::Key::VideoSite, "VIDEO_SITE", "https://www.youtube.com/"},
    Definition{AppSettings::Key::CipherKey, "CIPHER_KEY", "Qm3vTx7LpR2nWc9K"},
    Definition{AppSettings::Key::ConfigPublicKey, "CONFIG_PUBLIC_KEY", VELMORA_CONFIG_PUBLIC_KEY_DEFAULT},
    Definition{AppSettings::Key::CaFile, "CA_FILE", ""},
    Definition{AppSettings::Key::RequestDeadline, "REQUEST_DEADLINE", "30"},
    Definition{AppSettings::Key::TunnelSocket, "TUNNEL_SOCKET", "/run/velmora/tunnel.sock"},
    Definition{AppSettings::Key::TunnelServiceUid, "TUNNEL_SERVICE_UID", "0"},
    Definition{AppSettings::Key::Locale, "LOCALE", ""},
    Definition{AppSettings::Key::ColorScheme, "COLOR_SCHEME", ""},
    Definition{AppSettings::Key::ProbePool, "PROBE_POOL", ""},
    Definition{AppSettings::Key::LeakCheckZone, "LEAK_CHECK_ZONE", ""},
    Definition{AppSettings::Key::LeakCheckDns, "LEAK_CHECK_DNS", ""},
};

const Definition &definitionOf(AppSettings::Key key)
{
    for (const auto &definition : definitions)
        if (definition.key == key)
            return definition;
    // Undefined behaviour if reached, so a new Key and its row have to be added together.
    Q_UNREACHABLE();
}

}  // namespace

AppSettings::AppSettings()
{
    for (const auto &definition : definitions)
        m_values[definition.key] = QString::fromUtf8(definition.defaultValue);
    const auto environment = QProcessEnvironment::systemEnvironment();
    // VELMORA_PROFILE is no setting of the table and is read directly. Set but empty, it gives an
    // empty path, and no profile is applied at all.
    applyProfile(environment.value(QStringLiteral("VELMORA_PROFILE"), installedProfilePath()));
    for (const auto &definition : definitions) {
        const QString variable = environmentName(definition.key);
        // Presence decides, not content: a variable set to nothing replaces the value with an
        // empty one.
        if (environment.contains(variable))
            m_values[definition.key] = environment.value(variable);
    }
}

QString AppSettings::installedProfilePath()
{
    // The program's folder is known only once the application object exists. The shared instance
    // is built once, so its first use has to come after that object for an installed profile to be
    // found.
    if (!QCoreApplication::instance())
        return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../share/velmora-vpn/profile.json"));
}

void AppSettings::applyProfile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;  // a development build: the defaults stand
    const OperatorProfile::Reading reading = OperatorProfile::readFile(path);
    // A profile is taken whole or not at all: when it is refused, only the problems are recorded
    // and no value changes.
    if (!reading.profile) {
        m_profileProblems = reading.problems;
        return;
    }
    const OperatorProfile &profile = *reading.profile;
    m_profileName = profile.name;
    m_values[Key::AccountHost] = profile.accountHost;
    m_values[Key::Mirrors] = profile.mirrors.join(u',');
    m_values[Key::ConfigPublicKey] = profile.configPublicKey;
    m_values[Key::MailApi] = profile.mailApi;
    m_values[Key::GeoipOrigin] = profile.geoipOrigin;
    m_values[Key::OfficialSite] = profile.officialSite;
    // An empty video site keeps the default, while the other fields assigned here are taken as
    // they stand, empty or not.
    if (!profile.videoSite.isEmpty())
        m_values[Key::VideoSite] = profile.videoSite;
    m_values[Key::LeakCheckZone] = profile.leakCheckZone;
    // The pool file is looked for beside whichever profile was read, also one named by
    // VELMORA_PROFILE; if it is absent, ProbePool keeps its value.
    const QString pool = QFileInfo(path).dir().filePath(QStringLiteral("probe-pool"));
    if (QFileInfo::exists(pool))
        m_values[Key::ProbePool] = pool;
}

AppSettings &AppSettings::instance()
{
    static AppSettings settings;
    return settings;
}

QList<AppSettings::Key> AppSettings::keys()
{
    QList<Key> keys;
    for (const auto &definition : definitions)
        keys << definition.key;
    return keys;
}

QString AppSettings::environmentName(Key key)
{
    return QStringLiteral("VELMORA_") + QString::fromLatin1(definitionOf(key).name);
}

QString AppSettings::optionName(Key key)
{
    // TUNNEL_SOCKET, for example, becomes --tunnel-socket, while its environment variable is
    // VELMORA_TUNNEL_SOCKET.
    return QStringLiteral("--") + QString::fromLatin1(definitionOf(key).name).toLower().replace(u'_', u'-');
}

QStringList AppSettings::splitArguments(const QStringList &arguments, QHash<Key, QString> &values)
{
    QStringList unused;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        bool used = false;
        for (const auto &definition : definitions) {
            const QString option = optionName(definition.key);
            // The equals sign is part of the match, so a longer option with the same beginning
            // does not fit. For --locale=de_DE the option has 8 characters, and the value starts
            // at 9.
            if (argument.startsWith(option + u'=')) {
                values[definition.key] = argument.mid(option.size() + 1);
                used = true;
            } else if (argument == option && i + 1 < arguments.size()) {
                // Takes the next argument whatever it looks like and steps past it, so it is not
                // examined as an option itself. An option in last place has no value and stays
                // among the unused arguments.
                values[definition.key] = arguments[++i];
                used = true;
            }
            if (used)
                break;
        }
        if (!used)
            unused << argument;
    }
    return unused;
}

QStringList AppSettings::applyArguments(const QStringList &arguments)
{
    // Collected in a hash first, so when an option is repeated its last value counts.
    QHash<Key, QString> values;
    const QStringList unused = splitArguments(arguments, values);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_values[it.key()] = it.value();
    return unused;
}

QString AppSettings::listing() const
{
    QString text;
    for (const Key key : keys()) {
        const QString setting = value(key);
        // An empty secret is shown as empty, so the listing still tells whether one is set.
        text += optionName(key) + u' ' + (isSecret(key) && !setting.isEmpty() ? QStringLiteral("(set)") : setting)
            + u'\n';
    }
    return text;
}

QStringList AppSettings::withoutSettingOptions(const QStringList &arguments)
{
    QHash<Key, QString> values;
    return splitArguments(arguments, values);
}

QString AppSettings::value(Key key) const
{
    return m_values.value(key);
}

void AppSettings::set(Key key, const QString &value)
{
    m_values[key] = value;
}

qint64 AppSettings::requestDeadlineMs() const
{
    bool isNumber = false;
    // "2.5" gives 2500 ms; "0", "abc" and "7200" each fall back to the table's 30 and give 30000
    // ms.
    const double seconds = value(Key::RequestDeadline).toDouble(&isNumber);
    const double fallback = QString::fromUtf8(definitionOf(Key::RequestDeadline).defaultValue).toDouble();
    // Bounded: a deadline of days is no deadline, and one of nothing fails every request.
    return qint64(1000 * (isNumber && seconds > 0 && seconds <= 3600 ? seconds : fallback));
}

uint AppSettings::tunnelServiceUid() const
{
    bool isNumber = false;
    // Text, a negative number or one too large for a uint fails to parse and gives 0.
    const uint uid = value(Key::TunnelServiceUid).toUInt(&isNumber);
    return isNumber ? uid : 0;
}

QStringList AppSettings::mirrors() const
{
    QStringList urls;
    // Order is kept, and "a, b,,c" gives a, b and c: the empty part is dropped and the space
    // trimmed.
    for (const QString &url : value(Key::Mirrors).split(u',', Qt::SkipEmptyParts))
        urls << url.trimmed();
    return urls;
}
