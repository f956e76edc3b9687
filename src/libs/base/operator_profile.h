#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// What one deployment of the product sets: the provider's services, the key that signs its
// remote configuration and the probe's candidates. A package is built from one profile
// (scripts/package --profile FILE puts it beside the program, where AppSettings takes its
// values as the defaults); velmora-config writes a skeleton and checks one.
//
// The file is a JSON object:
//   {"name": "…", "accountHost": "api.example.net",
//    "mirrors": ["https://…", "https://…", "https://…", "https://…"],
//    "configPublicKey": "<Base64 of the 32-byte Ed25519 public key>",
//    "mailApi": "https://…", "geoipOrigin": "https://…", "officialSite": "https://…",
//    "videoSite": "https://…" (optional), "probePool": ["host:port", … at least ten],
//    "leakCheckZone": "leak.example.net" (optional: a DNS zone whose server answers any
//    name under it with the address of the resolver that asked)}
struct OperatorProfile {
    static constexpr int mirrorCount = 4;
    static constexpr int minimumProbeCandidates = 10;
    static constexpr int maximumProbeCandidates = 256;

    QString name;
    QString accountHost;
    QStringList mirrors;
    QString configPublicKey;
    QString mailApi;
    QString geoipOrigin;
    QString officialSite;
    QString videoSite;  // empty: the program's own default
    // Empty: the leak check asks no DNS question of its own.
    QString leakCheckZone;
    QStringList probePool;

    struct Reading;
    // Reads and checks a profile's text; a value is quoted in a problem only where it is an
    // address (never the key).
    static Reading read(const QByteArray &json);
    static Reading readFile(const QString &path);

    // A profile to fill in, with every key and what it wants.
    static QByteArray skeleton();
    // The probe's pool file for this profile: one "host:port" per line.
    QByteArray probePoolText() const;
    QByteArray toJson() const;
};

struct OperatorProfile::Reading {
    std::optional<OperatorProfile> profile;  // only when nothing is wrong
    QStringList problems;                    // each names the key and what is wrong
};
