/*
 * Creates Ed25519 keys, signs messages and verifies signatures through OpenSSL, with keys and
 * signatures passed in and out as PEM or Base64 text. OpenSSL objects live in unique_ptr aliases
 * that carry their free function, so each early return releases them. Failures come back as
 * nullopt, or from problem as a sentence, where an empty string means the signature holds.
 */
#include "config_signature.h"

#include <QUrl>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace ConfigSignature {
namespace {

constexpr size_t publicKeyBytes = 32;
constexpr size_t signatureBytes = 64;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

Key privateKeyFrom(const QByteArray &pem)
{
    // The BIO reads the caller's bytes in place without a copy, so pem has to outlive it.
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    if (!bio)
        return {nullptr, &EVP_PKEY_free};
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    // The PEM reader also accepts other key types, such as RSA. Dropping them here lets callers
    // treat a null key as the single failure case.
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

std::optional<QString> publicKeyText(EVP_PKEY *key)
{
    QByteArray raw(qsizetype(publicKeyBytes), '\0');
    // Goes in as the buffer's size and comes back as the number of bytes written.
    size_t length = publicKeyBytes;
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length) != 1
        || length != publicKeyBytes)
        return std::nullopt;
    return QString::fromLatin1(raw.toBase64());
}

std::optional<QByteArray> strictBase64(const QByteArray &text, size_t expectedBytes)
{
    // By default Qt skips characters outside the alphabet, so many texts would decode to the same
    // bytes; this option refuses them. The size check then fixes the length: 32 bytes are 44
    // characters, 64 bytes are 88.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || size_t(decoded.decoded.size()) != expectedBytes)
        return std::nullopt;
    return decoded.decoded;
}

}  // namespace

std::optional<KeyPair> generate()
{
    EVP_PKEY *made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    Key key(made, &EVP_PKEY_free);
    if (!key)
        return std::nullopt;
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    // With no cipher given, the PEM is written unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    char *data = nullptr;
    // data points into the BIO's own memory, so the bytes are copied into the KeyPair before the
    // BIO is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    const auto publicKey = publicKeyText(key.get());
    if (!publicKey || size <= 0)
        return std::nullopt;
    return KeyPair{QByteArray(data, size), *publicKey};
}

std::optional<QString> publicKeyOf(const QByteArray &privatePem)
{
    const Key key = privateKeyFrom(privatePem);
    return key ? publicKeyText(key.get()) : std::nullopt;
}

std::optional<QByteArray> sign(const QByteArray &privatePem, const QByteArray &message)
{
    const Key key = privateKeyFrom(privatePem);
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally, so the digest argument stays null and the message is signed in
    // one call instead of in pieces.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    QByteArray signature(qsizetype(signatureBytes), '\0');
    size_t length = signatureBytes;
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
            != 1
        || length != signatureBytes)
        return std::nullopt;
    return signature.toBase64();
}

QString problem(const QString &publicKey, const QByteArray &message, const QByteArray &signatureText)
{
    // An unset key refuses every document, with its own message instead of the Base64 one.
    if (publicKey.trimmed().isEmpty())
        return QStringLiteral("no public key for the configuration's signature is set");
    const auto rawKey = strictBase64(publicKey.trimmed().toLatin1(), publicKeyBytes);
    if (!rawKey)
        return QStringLiteral("the configured public key is not 32 bytes in Base64");
    const auto signature = strictBase64(signatureText.trimmed(), signatureBytes);
    if (!signature)
        return QStringLiteral("the signature is not 64 bytes in Base64");
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char *>(rawKey->constData()), publicKeyBytes),
            &EVP_PKEY_free);
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return QStringLiteral("the configured public key is not an Ed25519 key");
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char *>(signature->constData()), signatureBytes,
        reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    // OpenSSL returns 0 or a negative number for a mismatch or an error, so only exactly 1 counts
    // as verified.
    return verified == 1 ? QString() : QStringLiteral("the signature does not match the document");
}

QString signatureUrlOf(const QString &documentUrl)
{
    QUrl url(documentUrl);
    // Changing only the path keeps a query behind it: a.json?v=1 becomes a.json.sig?v=1.
    url.setPath(url.path() + QStringLiteral(".sig"));
    return url.toString();
}

}  // namespace ConfigSignature
