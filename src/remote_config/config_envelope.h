#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// What the operators sign beside a document, so that a genuine but old document cannot be
// served again in place of a newer one (a rollback) or forever (a freeze). The text served
// at the document's address + ".sig" is two lines:
//   {"context":"velmora-vpn remote configuration","sequence":N,"expires":"…Z","sha256":"…"}
//   the Ed25519 signature of exactly the first line (ConfigSignature)
// "sequence" grows with every publication and is never reused, even with a new key;
// "expires" is a UTC time after which the envelope is refused; "sha256" is the standard
// Base64 of the SHA-256 of the exact bytes the mirror serves. The document itself is
// unchanged, so readers that know no envelope still read it.
namespace ConfigEnvelope {

inline constexpr char context[] = "velmora-vpn remote configuration";
// The largest sequence number: JSON numbers are exact up to 2^53.
inline constexpr qint64 largestSequence = (qint64(1) << 53) - 1;

struct Envelope {
    qint64 sequence = 0;
    QDateTime expires;
};

// The signature file's text for `served`; nullopt when the key is no Ed25519 private key
// or the sequence is out of range.
std::optional<QByteArray> make(const QByteArray &privatePem, const QByteArray &served, qint64 sequence,
                               const QDateTime &expires);

struct Opening {
    std::optional<Envelope> envelope;
    QString problem;  // why the document is refused; empty when envelope is set
};

// Checks the signature file's text against the served bytes: its signature under
// `publicKey`, its context, that it names these bytes and that it has not expired at `now`.
Opening open(const QString &publicKey, const QByteArray &served, const QByteArray &signatureText, const QDateTime &now);

}  // namespace ConfigEnvelope
