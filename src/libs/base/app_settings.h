#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// Every built-in address and constant of the program, with its default. Each one can be
// overridden for a run by the environment variable VELMORA_<NAME> and by the command-line
// option --<name> (lower case, dashes), the option winning. Users never need either;
// tests and the local stand-in stack do.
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
    };

    AppSettings();  // defaults, then the environment

    static AppSettings &instance();

    // Applies --name value / --name=value options; returns the arguments it did not use.
    QStringList applyArguments(const QStringList &arguments);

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

    static QString environmentName(Key key);
    static QString optionName(Key key);

private:
    QHash<Key, QString> m_values;
};
