#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Seals small values with AES-256-GCM under a 32-byte key. The value's name is bound in
// as associated data, so a sealed token cannot be passed off as another value.
// Sealed form: 12-byte nonce, ciphertext, 16-byte tag.
namespace CredentialSealer {
constexpr int keyBytes = 32;

QByteArray newKey();
std::optional<QByteArray> seal(const QByteArray &key, const QString &name, const QByteArray &plain);
std::optional<QByteArray> unseal(const QByteArray &key, const QString &name, const QByteArray &sealed);
}  // namespace CredentialSealer
