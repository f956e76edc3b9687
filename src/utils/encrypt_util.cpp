/*
 * Encrypts and decrypts with AES through OpenSSL's EVP interface and draws random texts. The text
 * functions convert to bytes and call the byte functions, which both end in runCipher();
 * encryption and decryption differ there by one flag. Failures travel up as a CipherFailure inside
 * BytesOutcome until aesEncrypt() or aesDecrypt() turns them into the unchanged input. No cipher
 * state outlives a call.
 */
#include "encrypt_util.h"

#include "base/app_settings.h"

#include <QRandomGenerator>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace EncryptUtils {
namespace {

constexpr int blockBytes = 16;

// Chooses the AES variant by key length in bytes; null marks a length AES does not have, and
// callers test for it before going on.
const EVP_CIPHER *cipherForKey(const QByteArray &key)
{
    switch (key.size()) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

// The IV depends on the key text alone: its first 16 bytes. For the 16-byte keys of the
// shared wire format this is the key itself; 24- and 32-byte keys follow the same rule.
QByteArray ivForKey(const QByteArray &key)
{
    return key.left(blockBytes);
}

using ContextPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// One complete cipher run with a fresh context, which the smart pointer frees on every early
// return. On failure the outcome carries no bytes, even if some blocks had already been processed.
BytesOutcome runCipher(const QByteArray &input, const QByteArray &key, bool encrypt)
{
    const EVP_CIPHER *cipher = cipherForKey(key);
    if (!cipher)
        return {{}, CipherFailure::BadKeyLength};
    ContextPtr context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        return {{}, CipherFailure::CipherError};
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const QByteArray iv = ivForKey(key);
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    // Padding is on by default in EVP: PKCS#7 on encryption, checked on decryption.
    if (EVP_CipherInit_ex(context.get(), cipher, nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1)
        return {{}, CipherFailure::CipherError};

    // PKCS#7 adds 1 to 16 bytes, so one spare block is enough: 20 bytes become 32 in a buffer of
    // 36, and 32 bytes become 48 in a buffer of 48.
    QByteArray output(input.size() + blockBytes, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    int written = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char *>(input.constData()),
                         int(input.size()))
        != 1)
        return {{}, CipherFailure::CipherError};
    int finalWritten = 0;
    // The final step writes behind what the update wrote. When decrypting, EVP holds back the last
    // block until here to check its padding, which is why a failure is reported as BadPadding in
    // that direction.
    if (EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return {{}, encrypt ? CipherFailure::CipherError : CipherFailure::BadPadding};
    // Cuts the buffer to the real length; the rest is uninitialized memory.
    output.truncate(written + finalWritten);
    return {output, CipherFailure::None};
}

QString defaultKey()
{
    return AppSettings::instance().cipherKey();
}

}  // namespace

QString describe(CipherFailure failure)
{
    switch (failure) {
    case CipherFailure::None:
        return QStringLiteral("no failure");
    case CipherFailure::BadKeyLength:
        return QStringLiteral("the key must be 16, 24 or 32 bytes long in UTF-8");
    case CipherFailure::NotBase64:
        return QStringLiteral("the ciphertext is not valid Base64");
    case CipherFailure::BadCipherLength:
        return QStringLiteral("the ciphertext is empty or not a whole number of 16-byte blocks");
    case CipherFailure::BadPadding:
        return QStringLiteral("wrong key or damaged ciphertext (the padding does not check)");
    case CipherFailure::CipherError:
        return QStringLiteral("the AES cipher failed");
    }
    return {};
}

BytesOutcome encryptBytes(const QByteArray &plain, const QByteArray &key)
{
    return runCipher(plain, key, true);
}

// Checks the key before the data, so a bad key is reported even when the ciphertext is bad too.
// Empty input is refused because padding makes even an empty plain text one block of 16 bytes.
BytesOutcome decryptBytes(const QByteArray &cipher, const QByteArray &key)
{
    if (!cipherForKey(key))
        return {{}, CipherFailure::BadKeyLength};
    if (cipher.isEmpty() || cipher.size() % blockBytes != 0)
        return {{}, CipherFailure::BadCipherLength};
    return runCipher(cipher, key, false);
}

BytesOutcome decryptBase64(const QString &cipherText, const QString &key)
{
    // Standard Base64 with its "=" padding: Qt would also take unpadded text.
    if (cipherText.size() % 4 != 0)
        return {{}, CipherFailure::NotBase64};
    // The 24 characters of one encrypted block decode to 16 bytes; the same text without its "=="
    // has 22 and was turned away above.
    const auto decoded = QByteArray::fromBase64Encoding(cipherText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 maps non-Latin-1 characters to '?', which strict decoding rejects.
    if (!decoded)
        return {{}, CipherFailure::NotBase64};
    return decryptBytes(*decoded, key.toUtf8());
}

QString aesEncrypt(const QString &text, const QString &key)
{
    // The key length counts in UTF-8 bytes: 16 characters with one "é" among them make 17 bytes
    // and fail.
    const BytesOutcome outcome = encryptBytes(text.toUtf8(), key.toUtf8());
    return outcome.ok() ? QString::fromLatin1(outcome.bytes.toBase64()) : text;
}

QString aesDecrypt(const QString &cipherText, const std::optional<QString> &k)
{
    // value_or() evaluates its argument first, so the key setting is read even when the caller
    // passes a key.
    const BytesOutcome outcome = decryptBase64(cipherText, k.value_or(defaultKey()));
    // fromUtf8 replaces malformed sequences with U+FFFD rather than failing.
    return outcome.ok() ? QString::fromUtf8(outcome.bytes) : cipherText;
}

QString generateRandomString(int length)
{
    // sizeof counts the terminating zero, so 63 - 1 gives 62. The limit below is then 256 - 8 =
    // 248; without it, bytes 248 to 255 would give the first eight characters a fifth chance
    // against four for the others.
    constexpr int alphabetSize = int(sizeof(randomAlphabet)) - 1;
    // Bytes at or above the largest multiple of 62 are rejected so that every
    // character is equally likely.
    constexpr int acceptBelow = 256 - 256 % alphabetSize;
    QString text;
    text.reserve(qMax(length, 0));
    unsigned char buffer[64];
    // Each round offers 64 bytes, of which some may be rejected, so the loop refills until the
    // text is long enough. A length of zero or less skips it and gives an empty text.
    while (text.size() < length) {
        if (RAND_bytes(buffer, sizeof buffer) != 1) {
            quint32 words[sizeof buffer / sizeof(quint32)];
            QRandomGenerator::system()->fillRange(words);  // also a CSPRNG (getrandom)
            std::memcpy(buffer, words, sizeof buffer);
        }
        for (unsigned char byte : buffer) {
            if (byte >= acceptBelow)
                continue;
            text.append(QLatin1Char(randomAlphabet[byte % alphabetSize]));
            if (text.size() == length)
                break;
        }
    }
    return text;
}

}  // namespace EncryptUtils
