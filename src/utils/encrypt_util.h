#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// The program's AES text cipher. The byte format is shared with other installations and
// with whoever prepares the remote configuration, so it never changes:
//   key  = the UTF-8 bytes of the key text; 16, 24 or 32 bytes select AES-128/192/256
//   IV   = the first 16 bytes of the key (for a 16-byte key: the key itself)
//   mode = CBC with PKCS#7 padding; ciphertext in standard Base64 without line breaks.
namespace EncryptUtils {

// Why a lower-level call failed; the public text functions hide it and return their input.
enum class CipherFailure {
    None,
    BadKeyLength,     // the key's UTF-8 encoding is not 16, 24 or 32 bytes
    NotBase64,        // the ciphertext text is not strict Base64
    BadCipherLength,  // the decoded ciphertext is empty or not a multiple of 16 bytes
    BadPadding,       // wrong key or damaged ciphertext
    CipherError,      // OpenSSL refused for another reason
};

struct BytesOutcome {
    QByteArray bytes;
    CipherFailure failure = CipherFailure::None;
    bool ok() const { return failure == CipherFailure::None; }
};

// An English sentence for a failure, for tools that must say what went wrong.
QString describe(CipherFailure failure);

// Byte-level operations that report failure; the text functions below wrap them.
BytesOutcome encryptBytes(const QByteArray &plain, const QByteArray &key);
BytesOutcome decryptBytes(const QByteArray &cipher, const QByteArray &key);
// Base64 ciphertext text in, raw plain bytes out (UTF-8 decoding left to the caller).
BytesOutcome decryptBase64(const QString &cipherText, const QString &key);

// Plain text -> Base64 ciphertext; on any failure the plain text unchanged.
QString aesEncrypt(const QString &text, const QString &key);
// Base64 ciphertext -> plain text (malformed UTF-8 becomes U+FFFD); without a key the
// default key setting is used; on any failure the ciphertext unchanged.
QString aesDecrypt(const QString &cipherText, const std::optional<QString> &k = std::nullopt);

// A text of `length` characters drawn uniformly from the 62 digits and ASCII letters,
// from OpenSSL's CSPRNG: these texts become chat keys, so they must be unpredictable.
QString generateRandomString(int length);

// The alphabet of generateRandomString, in its fixed order.
inline constexpr char randomAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace EncryptUtils
