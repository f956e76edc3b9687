/*
 * Encrypts and authenticates small values through OpenSSL's EVP interface. seal() joins a fresh
 * nonce, the ciphertext and the tag into one array; unseal() cuts it at the same places and
 * returns the plain bytes only after the tag has matched. Both need the same key and name. No
 * state is kept between calls: each creates its own cipher context, and a failing step gives
 * nullopt.
 */
#include "crypto/credential_sealer.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {
constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}
}  // namespace

// Empty when the random generator fails; seal() and unseal() refuse such a key by its length.
QByteArray CredentialSealer::newKey()
{
    QByteArray key(keyBytes, Qt::Uninitialized);
    if (RAND_bytes(bytes(key), keyBytes) != 1)
        return {};
    return key;
}

std::optional<QByteArray> CredentialSealer::seal(const QByteArray &key, const QString &name, const QByteArray &plain)
{
    if (key.size() != keyBytes)
        return std::nullopt;
    // Drawn anew for each call: in GCM, using a nonce twice under one key breaks both secrecy and
    // authenticity.
    QByteArray nonce(nonceBytes, Qt::Uninitialized);
    if (RAND_bytes(bytes(nonce), nonceBytes) != 1)
        return std::nullopt;
    const QByteArray associated = name.toUtf8();
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(tagBytes, Qt::Uninitialized);
    int length = 0;
    auto context = newContext();
    // The order is fixed: key and nonce, then the name (a null output marks associated data), then
    // the plain bytes; the tag exists only after the final call. GCM does not pad, so 5 plain
    // bytes give 5 of ciphertext and 33 sealed.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(associated), int(associated.size())) != 1
        || EVP_EncryptUpdate(context.get(), bytes(cipher), &length, bytes(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), bytes(cipher) + length, &length) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, bytes(tag)) != 1)
        return std::nullopt;
    return nonce + cipher + tag;
}

std::optional<QByteArray> CredentialSealer::unseal(const QByteArray &key, const QString &name, const QByteArray &sealed)
{
    // 28 bytes are a sealed empty value; anything shorter would make the ciphertext length below
    // negative.
    if (key.size() != keyBytes || sealed.size() < nonceBytes + tagBytes)
        return std::nullopt;
    const QByteArray nonce = sealed.left(nonceBytes);
    const QByteArray cipher = sealed.mid(nonceBytes, sealed.size() - nonceBytes - tagBytes);
    QByteArray tag = sealed.right(tagBytes);
    const QByteArray associated = name.toUtf8();
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    int length = 0;
    auto context = newContext();
    // The tag must be set before the final call, which compares it. Until that succeeds, `plain`
    // holds unverified bytes that must not leave this function.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(associated), int(associated.size())) != 1
        || EVP_DecryptUpdate(context.get(), bytes(plain), &length, bytes(cipher), int(cipher.size())) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, bytes(tag)) != 1
        || EVP_DecryptFinal_ex(context.get(), bytes(plain) + length, &length) != 1)
        return std::nullopt;
    return plain;
}
