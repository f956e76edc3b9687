#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// Every built-in address and constant of the program, with its default. A package's
// operator profile (profile.json in share/velmora-vpn beside the program's folder, or the
// file VELMORA_PROFILE names) replaces the defaults it sets. Each one can be overridden
// for a run by the environment variable VELMORA_<NAME> and by the command-line option
// --<name> (lower case, dashes), the option winning. Users never need either; tests and
// the local stand-in stack do.
class AppSettings
{
public:
    enum class Key {
        AccountHost,       // host name of the account service
        Mirrors,           // the remote-configuration mirrors, comma-separated, in order
        MailApi,           // origin of the temporary-mailbox web service
        GeoipOrigin,       // origin of the IP-geolocation web service
        OfficialSite,      // the product's home page
        VideoSite,         // the video site the tools page opens to try the tunnel's speed
        CipherKey,         // default key of the text cipher
        ConfigPublicKey,   // the operators' Ed25519 key (Base64) that signs the remote configuration
        CaFile,            // an extra trusted CA certificate (PEM), for stand-in services
        RequestDeadline,   // seconds an HTTP request may take in all before it fails
        TunnelSocket,      // local socket of the tunnel service
        TunnelServiceUid,  // the uid the tunnel service runs as; no other listener gets a command
        Locale,            // forces the locale for a run, e.g. de_DE
        ColorScheme,       // forces "light" or "dark" for a run
        ProbePool,         // the probe's candidates, a file of host:port lines (the probe reads this variable)
        LeakCheckZone,     // the DNS zone whose server echoes the asking resolver's address; empty: none
        LeakCheckDns,      // the resolver the leak check asks (an address, port 53); empty: the system's
    };

    AppSettings();  // defaults, the operator profile, then the environment

    // Where a package puts its profile: share/velmora-vpn/profile.json beside the
    // program's folder; the probe's pool file (probe-pool) is written beside it.
    static QString installedProfilePath();

    static AppSettings &instance();

    // Applies --name value / --name=value options; returns the arguments it did not use.
    QStringList applyArguments(const QStringList &arguments);
    // The arguments that are not setting options, as applyArguments would leave them
    // (the program looks at them before anything is set up).
    static QStringList withoutSettingOptions(const QStringList &arguments);

    QString value(Key key) const;
    void set(Key key, const QString &value);

    QString accountHost() const { return value(Key::AccountHost); }
    QStringList mirrors() const;
    QString mailApi() const { return value(Key::MailApi); }
    QString geoipOrigin() const { return value(Key::GeoipOrigin); }
    QString officialSite() const { return value(Key::OfficialSite); }
    QString videoSite() const { return value(Key::VideoSite); }
    QString cipherKey() const { return value(Key::CipherKey); }
    QString configPublicKey() const { return value(Key::ConfigPublicKey); }
    QString caFile() const { return value(Key::CaFile); }
    QString tunnelSocket() const { return value(Key::TunnelSocket); }
    // RequestDeadline in milliseconds; the default for a value that is no positive number.
    qint64 requestDeadlineMs() const;
    // TunnelServiceUid as a number; root for a value that is none.
    uint tunnelServiceUid() const;
    QString locale() const { return value(Key::Locale); }
    QString colorScheme() const { return value(Key::ColorScheme); }
    QString probePool() const { return value(Key::ProbePool); }
    QString leakCheckZone() const { return value(Key::LeakCheckZone); }
    QString leakCheckDns() const { return value(Key::LeakCheckDns); }

    // The operator profile's name; empty when none was read.
    QString profileName() const { return m_profileName; }
    // Why a profile that exists was not taken (then the defaults stand); empty otherwise.
    QStringList profileProblems() const { return m_profileProblems; }
    // Whether a provider's remote configuration can be trusted at all: without the key
    // that signs it no document is ever taken (a development build without a profile).
    bool providerConfigured() const { return !configPublicKey().isEmpty(); }

    static QList<Key> keys();
    // One "--option value" line per setting, as they are in effect; secrets only as "(set)".
    QString listing() const;
    // Keys whose value is not shown where settings are listed.
    static bool isSecret(Key key) { return key == Key::CipherKey; }

    static QString environmentName(Key key);
    static QString optionName(Key key);

private:
    // Splits the arguments into the setting options' values and the rest.
    static QStringList splitArguments(const QStringList &arguments, QHash<Key, QString> &values);
    void applyProfile(const QString &path);

    QHash<Key, QString> m_values;
    QString m_profileName;
    QStringList m_profileProblems;
};
