// The AES text cipher against the `openssl enc` command, its failure cases and the random texts.
#include "base/app_settings.h"
#include "encrypt_util.h"
#include "openssl_cli.h"

#include <QSet>
#include <QTest>

using namespace EncryptUtils;

namespace {
// 16 bytes, so AES-128. This is also the key that init puts into the settings before each test.
const QString defaultKey = QStringLiteral("Qm3vTx7LpR2nWc9K");
// 24 bytes, so AES-192.
const QString key24 = QStringLiteral("abcdefghijklmnopqrstuvwx");
// 32 bytes, so AES-256, the longest key AES takes.
const QString key32 = QStringLiteral("0123456789abcdefghijklmnopqrstuv");
// 16 bytes in UTF-8 although only 12 characters: the key length counts bytes.
const QString key16Unicode = QStringLiteral("密钥ab12cd34ef");
}  // namespace

// Checks the cipher functions against openssl in both directions, so that an error made the same
// way in encryption and decryption cannot hide. Keys and texts are turned into UTF-8 before they
// go to openssl. Since the text functions return their input on failure, the failure tests also
// look at decryptBase64 or encryptBytes, which report the failure itself.
class TestEncryptUtil : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row. It undoes the key change made in
    // decryptWithoutKeyUsesTheSetting, so the order of the tests does not matter.
    void init() { AppSettings::instance().set(AppSettings::Key::CipherKey, defaultKey); }

    void agreesWithOpenssl_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("plain");
        // 1000 bytes plus a three-byte character make 1003, so the last block is partly filled and
        // gets 5 bytes of padding.
        const QString longText = QString(u'x').repeated(1000) + QStringLiteral("尾");
        const QList<std::pair<const char *, QString>> keys{
            {"aes-128", defaultKey}, {"aes-128 multibyte", key16Unicode}, {"aes-192", key24}, {"aes-256", key32}};
        const QList<std::pair<const char *, QString>> texts{
            {"empty", QString()},
            {"abc", QStringLiteral("abc")},
            {"one block", QStringLiteral("0123456789abcdef")},
            {"unicode", QStringLiteral("你好, Grüße 🙂")},
            {"long", longText},
            {"json", QStringLiteral("{\"wg\":\"[Interface]\\nPrivateKey = x\"}")}};
        // Pairs each of the four keys with each of the six texts, giving 24 rows.
        for (const auto &[keyName, key] : keys)
            for (const auto &[textName, text] : texts)
                QTest::addRow("%s / %s", keyName, textName) << key << text;
    }

    void agreesWithOpenssl()
    {
        QFETCH(QString, key);
        QFETCH(QString, plain);
        // The ciphertext can be compared as a whole because the IV comes from the key: nothing in
        // it is random.
        const QString reference = OpensslCli::encrypt(plain.toUtf8(), key.toUtf8());
        QCOMPARE(aesEncrypt(plain, key), reference);
        QCOMPARE(aesDecrypt(reference, key), plain);
        const auto back = OpensslCli::decrypt(aesEncrypt(plain, key), key.toUtf8());
        // Must come before the dereference below: the result is empty when openssl rejects the
        // padding.
        QVERIFY(back);
        QCOMPARE(*back, plain.toUtf8());
    }

    void ciphertextSizeFollowsPadding_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("base64Length");
        // One block of 16 bytes takes 24 Base64 characters, as every three bytes begun take four.
        QTest::newRow("3 bytes, one block") << QStringLiteral("abc") << 24;
        QTest::newRow("15 bytes, one block") << QStringLiteral("0123456789abcde") << 24;
        // A full block is followed by another one of padding alone: 32 bytes, hence 44 characters.
        QTest::newRow("16 bytes, a whole padding block") << QStringLiteral("0123456789abcdef") << 44;
        QTest::newRow("empty, a whole padding block") << QString() << 24;
    }

    void ciphertextSizeFollowsPadding()
    {
        QFETCH(QString, plain);
        QFETCH(int, base64Length);
        const QString cipher = aesEncrypt(plain, defaultKey);
        QCOMPARE(cipher.size(), base64Length);
        // Without the padding check openssl shows the padding: the last n bytes equal n.
        const auto raw = OpensslCli::decrypt(cipher, defaultKey.toUtf8(), false);
        QVERIFY(raw);
        // Runs from 1 to 16 and is never 0: 3 bytes get 13, 15 bytes get 1, and 0 or 16 bytes get
        // a whole block of 16.
        const int pad = 16 - plain.toUtf8().size() % 16;
        QCOMPARE(raw->size(), plain.toUtf8().size() + pad);
        QCOMPARE(raw->right(pad), QByteArray(pad, char(pad)));
    }

    // Follows from the IV being taken from the key. The texts differ in their last letter, so
    // ciphertexts depend on the whole text.
    void sameTextGivesSameCiphertext()
    {
        QCOMPARE(aesEncrypt(QStringLiteral("hello"), key32), aesEncrypt(QStringLiteral("hello"), key32));
        QVERIFY(aesEncrypt(QStringLiteral("hello"), key32) != aesEncrypt(QStringLiteral("hellp"), key32));
    }

    void decryptFailuresReturnTheInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("key");
        // 19 bytes fill one block and three bytes of a second, which leaves 13 bytes of padding.
        // The damaged rows below are cut from these 32 bytes.
        const QString twoBlocks = aesEncrypt(QStringLiteral("0123456789abcdefXYZ"), defaultKey);
        QByteArray bytes = QByteArray::fromBase64(twoBlocks.toLatin1());
        QTest::newRow("empty text") << QString() << defaultKey;
        QTest::newRow("a JSON document") << QStringLiteral("{\"a\": 1}") << defaultKey;
        QTest::newRow("Base64 without its padding") << twoBlocks.chopped(2) << defaultKey;
        // This would decode to 16 bytes, a whole block, so its length gives no reason to refuse
        // it; the characters - and _ do.
        QTest::newRow("URL-safe Base64") << QStringLiteral("ab-_ab-_ab-_ab-_ab-_ab==") << defaultKey;
        QTest::newRow("Base64 with a line break") << twoBlocks.left(20) + u'\n' + twoBlocks.mid(20) << defaultKey;
        QTest::newRow("24 bytes, not whole blocks") << QString::fromLatin1(bytes.left(24).toBase64()) << defaultKey;
        // The first block alone decrypts to "0123456789abcdef", whose last byte is no padding.
        QTest::newRow("truncated to the first block") << QString::fromLatin1(bytes.left(16).toBase64()) << defaultKey;
        // Flipping a bit of the first block flips the same bit of the padding in the second.
        QByteArray damaged = bytes;
        // Byte 15 of the first block acts on byte 15 of the second, the last padding byte. 13
        // (0x0d) becomes 0x2d, or 45, which is more than a block and so no valid padding.
        damaged[15] = char(damaged[15] ^ 0x20);
        QTest::newRow("damaged padding") << QString::fromLatin1(damaged.toBase64()) << defaultKey;
        QTest::newRow("15-byte key") << twoBlocks << defaultKey.left(15);
        QTest::newRow("16 characters but 18 bytes") << twoBlocks << QStringLiteral("中") + defaultKey.left(15);
        // Also 18 bytes, but the first 15 are those of the right key, and a cut after 16 bytes
        // would split the last character.
        QTest::newRow("15 ASCII and one Chinese character") << twoBlocks << defaultKey.left(15) + QStringLiteral("中");
        QTest::newRow("empty key") << twoBlocks << QString();
        QTest::newRow("33-byte key") << twoBlocks << key32 + u'x';
    }

    void decryptFailuresReturnTheInput()
    {
        QFETCH(QString, input);
        QFETCH(QString, key);
        QCOMPARE(aesDecrypt(input, key), input);
        // The returned text alone does not prove a failure, least of all for the empty input, so
        // the result object is asked as well.
        QVERIFY(!decryptBase64(input, key).ok());
    }

    void encryptWithBadKeyReturnsTheText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("15 bytes") << defaultKey.left(15);
        QTest::newRow("18 bytes") << QStringLiteral("中") + defaultKey.left(15);
        QTest::newRow("empty") << QString();
        QTest::newRow("17 bytes") << defaultKey + u'x';
    }

    // aesEncrypt gives the plain text back and no sign of an error. A caller that has to know must
    // compare the texts or use encryptBytes, which names the reason.
    void encryptWithBadKeyReturnsTheText()
    {
        QFETCH(QString, key);
        QCOMPARE(aesEncrypt(QStringLiteral("secret text"), key), QStringLiteral("secret text"));
        QCOMPARE(encryptBytes("secret", key.toUtf8()).failure, CipherFailure::BadKeyLength);
    }

    // A wrong key usually breaks the padding; when the garbled block happens to end in
    // valid padding, a garbled text comes back. openssl decides which case this is.
    void wrongKeyAgreesWithOpenssl_data()
    {
        QTest::addColumn<QString>("wrongKey");
        // The eight keys have the right length and differ from the real one in the last character
        // alone, so they reach the padding check and are not refused for their size.
        for (int i = 0; i < 8; ++i)
            QTest::addRow("wrong key %d", i) << QStringLiteral("Qm3vTx7LpR2nWc9%1").arg(i);
    }

    void wrongKeyAgreesWithOpenssl()
    {
        QFETCH(QString, wrongKey);
        const QString cipher = aesEncrypt(QStringLiteral("meet me at noon"), defaultKey);
        const auto reference = OpensslCli::decrypt(cipher, wrongKey.toUtf8());
        const QString result = aesDecrypt(cipher, wrongKey);
        if (reference)
            QCOMPARE(result, QString::fromUtf8(*reference));
        else
            QCOMPARE(result, cipher);
    }

    void invalidUtf8BecomesReplacementCharacters()
    {
        // The literal is split because c and d are hex digits: written in one piece they would be
        // read as part of the \xfe escape.
        const QByteArray plain("ab\xff\xfe"
                               "cd");
        // openssl encrypts the raw bytes here, since aesEncrypt takes a QString and this is no
        // valid UTF-8.
        const QString cipher = OpensslCli::encrypt(plain, defaultKey.toUtf8());
        const QString text = aesDecrypt(cipher, defaultKey);
        QVERIFY(text.startsWith(QStringLiteral("ab")));
        QVERIFY(text.endsWith(QStringLiteral("cd")));
        QVERIFY(text.contains(QChar(QChar::ReplacementCharacter)));
        // The byte 0xff must not turn into the character with that number, as it would if the text
        // were read as Latin-1.
        QVERIFY(!text.contains(QChar(0xff)));
    }

    void decryptWithoutKeyUsesTheSetting()
    {
        const QString document = QStringLiteral("{\"config\":\"x\"}");
        QCOMPARE(aesDecrypt(OpensslCli::encrypt(document.toUtf8(), defaultKey.toUtf8())), document);
        // The new setting applies to the next call, so the key is not remembered from the first
        // one. Text under the old key then comes back unchanged.
        AppSettings::instance().set(AppSettings::Key::CipherKey, key24);
        QCOMPARE(aesDecrypt(OpensslCli::encrypt(document.toUtf8(), key24.toUtf8())), document);
        const QString underOldKey = OpensslCli::encrypt(document.toUtf8(), defaultKey.toUtf8());
        QCOMPARE(aesDecrypt(underOldKey), underOldKey);
    }

    void randomStringLengthAndAlphabet_data()
    {
        QTest::addColumn<int>("length");
        for (int length : {0, 1, 16, 24, 32, 1000})
            QTest::addRow("%d", length) << length;
    }

    void randomStringLengthAndAlphabet()
    {
        QFETCH(int, length);
        const QString alphabet = QString::fromLatin1(randomAlphabet);
        QCOMPARE(alphabet.size(), 62);
        // A length of 0 is allowed and gives an empty text, for which the loop below has nothing
        // to check.
        const QString text = generateRandomString(length);
        QCOMPARE(text.size(), length);
        for (QChar c : text)
            QVERIFY2(alphabet.contains(c), qPrintable(text));
    }

    void randomStringUsesTheWholeAlphabet()
    {
        // A negative length gives an empty text, not an error.
        QCOMPARE(generateRandomString(-3), QString());
        // 12,400 draws miss one of 62 characters with a probability below 1e-80.
        const QString text = generateRandomString(62 * 200);
        const QSet<QChar> seen(text.cbegin(), text.cend());
        QCOMPARE(seen.size(), 62);
        // Two equal texts of 32 characters are so unlikely that a match would mean the generator
        // repeats itself.
        QVERIFY(generateRandomString(32) != generateRandomString(32));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestEncryptUtil)
#include "tst_encrypt_util.moc"
