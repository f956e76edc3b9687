#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The remote configuration's authenticity: the operators sign the exact bytes a mirror
// serves with an Ed25519 key only they hold, and the program accepts a document only when
// the detached signature served beside it verifies under the operators' public key.
//   public key = standard Base64 of the 32 raw Ed25519 key bytes (a setting)
//   private key = PKCS#8 PEM (a file on the operators' side only)
//   signature = standard Base64 of the 64 signature bytes, one line
namespace ConfigSignature {

struct KeyPair {
    QByteArray privatePem;
    QString publicKey;
};

// A new key pair from OpenSSL's CSPRNG; nullopt when OpenSSL refuses.
std::optional<KeyPair> generate();

// The public key of a PEM private key; nullopt when it is no Ed25519 private key.
std::optional<QString> publicKeyOf(const QByteArray &privatePem);

// The signature text of `message`; nullopt when the key is no Ed25519 private key.
std::optional<QByteArray> sign(const QByteArray &privatePem, const QByteArray &message);

// Why `signatureText` is not a valid signature of `message` under `publicKey`, or empty
// when it is. Surrounding white space of the signature text (a final line feed) is ignored.
QString problem(const QString &publicKey, const QByteArray &message, const QByteArray &signatureText);

// The address of the signature served beside a document: its path with ".sig" appended.
QString signatureUrlOf(const QString &documentUrl);

}  // namespace ConfigSignature
