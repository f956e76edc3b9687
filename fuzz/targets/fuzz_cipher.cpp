// The AES text cipher decrypts texts from the network (the remote configuration) and from
// the clipboard (chat messages) under a known key. Any text either decrypts to a plain
// text that encrypts back to the very same ciphertext, or fails and comes back unchanged;
// and any plain text decrypts back from its encryption.
#include "encrypt_util.h"
#include "fuzz_support.h"

using namespace EncryptUtils;

namespace {

// The first byte picks the key: 16, 24 or 32 bytes (AES-128/192/256), or a wrong length.
QString keyFor(uint8_t selector)
{
    static const QString material = QStringLiteral("k3Y-of-the-fuzzer-0123456789abcdefghij");
    static const int lengths[] = {16, 24, 32, 16, 24, 32, 15, 0};
    return material.left(lengths[selector % 8]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString key = keyFor(data[0]);
    const QByteArray keyBytes = key.toUtf8();
    const bool keyUsable = keyBytes.size() == 16 || keyBytes.size() == 24 || keyBytes.size() == 32;
    const QByteArray input = Fuzz::bytes(data + 1, size - 1);

    // The input as a ciphertext text.
    const QString cipherText = QString::fromLatin1(input);
    const BytesOutcome opened = decryptBase64(cipherText, key);
    if (opened.ok()) {
        FUZZ_CHECK(keyUsable);
        const BytesOutcome sealedAgain = encryptBytes(opened.bytes, keyBytes);
        FUZZ_CHECK(sealedAgain.ok());
        FUZZ_CHECK(sealedAgain.bytes == QByteArray::fromBase64(input));
        FUZZ_CHECK(aesDecrypt(cipherText, key) == QString::fromUtf8(opened.bytes));
    } else {
        FUZZ_CHECK(!opened.bytes.size());
        FUZZ_CHECK(aesDecrypt(cipherText, key) == cipherText);
    }

    // The input as a plain text.
    const BytesOutcome sealed = encryptBytes(input, keyBytes);
    FUZZ_CHECK(sealed.ok() == keyUsable);
    if (!keyUsable)
        return 0;
    FUZZ_CHECK(sealed.bytes.size() % 16 == 0 && sealed.bytes.size() > input.size());
    const BytesOutcome back = decryptBytes(sealed.bytes, keyBytes);
    FUZZ_CHECK(back.ok() && back.bytes == input);
    const QString plainText = QString::fromUtf8(input);
    const QString encrypted = aesEncrypt(plainText, key);
    FUZZ_CHECK(encrypted == QString::fromLatin1(encryptBytes(plainText.toUtf8(), keyBytes).bytes.toBase64()));
    FUZZ_CHECK(aesDecrypt(encrypted, key) == plainText);
    return 0;
}
