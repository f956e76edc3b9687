// The operators' tool, run as a process, against the openssl command.
#include "openssl_cli.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {

// What one run of the tool left behind. The order of the fields matters, since runTool fills them
// by position.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Returns a failing exit code to the caller, as the failure tests are about just that. A crash or
// a run of more than 30 seconds ends the whole test program.
ToolRun runTool(const QStringList &arguments, const QByteArray &input,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    // Has to be set before start, as the process receives its environment when it is launched.
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORA_CONFIG_PATH), arguments);
    process.write(input);
    // Marks the end of the input, also when there is none; a tool reading to the end would wait
    // for it.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        qFatal("velmora-config did not finish");
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Must equal the key the tool uses without --key. The rows that rely on it expect
// VELMORA_CIPHER_KEY to be unset where the tests are run, because the tool inherits that
// environment.
const QByteArray defaultKey("Qm3vTx7LpR2nWc9K");

}  // namespace

// Treats the tool as a script would: arguments, standard input and environment go in, and the exit
// code and both output streams are checked. openssl supplies the expected ciphertexts, so
// encrypting and decrypting are judged separately and not just against each other.
class TestVelmoraConfig : public QObject
{
    Q_OBJECT

private slots:
    void roundTripsWithOpenssl_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("key");  // empty: the tool's default key
        const QByteArray document = "{\"wg\":\"[Interface]\\nAddress = 10.0.0.2/32\\n\"}";
        QTest::newRow("document, default key") << document << QByteArray();
        QTest::newRow("document, --key 16") << document << QByteArray("0123456789abcdef");
        // The newline at the end belongs to the text and must survive, and é takes two bytes.
        QTest::newRow("text, --key 24") << QByteArray("héllo\n") << QByteArray("abcdefghijklmnopqrstuvwx");
        QTest::newRow("text, --key 32") << QByteArray("x") << QByteArray("0123456789abcdefghijklmnopqrstuv");
        // Empty input is valid for encrypting and gives one block of padding; decrypting that
        // block gives empty output and still exits with 0.
        QTest::newRow("empty input") << QByteArray() << QByteArray("0123456789abcdef");
    }

    void roundTripsWithOpenssl()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, key);
        // An empty key leaves the option out altogether; it is not passed on as an empty value.
        const QStringList keyArguments = key.isEmpty() ? QStringList()
                                                       : QStringList{QStringLiteral("--key"), QString::fromUtf8(key)};
        const QByteArray usedKey = key.isEmpty() ? defaultKey : key;

        const ToolRun encrypted = runTool(QStringList{QStringLiteral("encrypt")} + keyArguments, plain);
        QCOMPARE(encrypted.exitCode, 0);
        QCOMPARE(QString::fromLatin1(encrypted.out.trimmed()), OpensslCli::encrypt(plain, usedKey));

        const QString reference = OpensslCli::encrypt(plain, usedKey);
        // The added newline is what a ciphertext has when it comes from a file or a pipe, and the
        // tool must accept it.
        const ToolRun decrypted = runTool(QStringList{QStringLiteral("decrypt")} + keyArguments,
                                          reference.toLatin1() + '\n');
        QCOMPARE(decrypted.exitCode, 0);
        // Compared untrimmed, unlike the ciphertext above, so not a byte may be added to the plain
        // text or lost from it.
        QCOMPARE(decrypted.out, plain);
    }

    void defaultKeyFollowsTheEnvironment()
    {
        const QByteArray key("ZZZZyyyyXXXXwwww");
        auto environment = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the system environment, so the tool still finds everything else it
        // needs there.
        environment.insert(QStringLiteral("VELMORA_CIPHER_KEY"), QString::fromLatin1(key));
        const QString cipher = OpensslCli::encrypt("configuration", key);
        const ToolRun run = runTool({QStringLiteral("decrypt")}, cipher.toLatin1(), environment);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("configuration"));
    }

    void failuresExitWithAMessage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        const QByteArray cipher = OpensslCli::encrypt("meet me at noon", defaultKey).toLatin1();
        // Which wrong key is used matters: now and then one yields valid padding by chance. Key
        // and text are fixed, so the outcome is the same on every run.
        QTest::newRow("wrong key") << QStringList{"decrypt", "--key", "0123456789abcdef"} << cipher;
        QTest::newRow("not Base64") << QStringList{"decrypt"} << QByteArray("{\"plain\": \"json\"}");
        QTest::newRow("empty ciphertext") << QStringList{"decrypt"} << QByteArray();
        // 12 characters are still valid Base64 but decode to 9 bytes, less than one block.
        QTest::newRow("truncated") << QStringList{"decrypt"} << cipher.left(12);
        QTest::newRow("decrypt, 15-byte key") << QStringList{"decrypt", "--key", "0123456789abcde"} << cipher;
        // Three bytes for the first character and 15 for the rest: 16 characters, but 18 bytes.
        QTest::newRow("encrypt, 18-byte key")
            << QStringList{"encrypt", "--key", "中0123456789abcde"} << QByteArray("x");
        QTest::newRow("random without length") << QStringList{"random"} << QByteArray();
        QTest::newRow("random negative") << QStringList{"random", "-1"} << QByteArray();
        QTest::newRow("random not a number") << QStringList{"random", "ten"} << QByteArray();
        QTest::newRow("unknown command") << QStringList{"sign"} << QByteArray();
        QTest::newRow("no command") << QStringList{} << QByteArray();
        // An unknown option must be refused; if it were ignored, the text would be encrypted under
        // the default key.
        QTest::newRow("stray argument") << QStringList{"encrypt", "--kee", "x"} << QByteArray("x");
    }

    void failuresExitWithAMessage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        const ToolRun run = runTool(arguments, input);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!run.err.trimmed().isEmpty());
        // Nothing may reach standard output on failure, or a script could take it for a result.
        QVERIFY(run.out.isEmpty());
    }

    void randomPrintsLettersAndDigits_data()
    {
        QTest::addColumn<int>("length");
        // Zero is a valid length and succeeds with no characters, while -1 above is an error.
        QTest::newRow("0") << 0;
        QTest::newRow("16") << 16;
        QTest::newRow("32") << 32;
    }

    void randomPrintsLettersAndDigits()
    {
        QFETCH(int, length);
        const ToolRun run = runTool({QStringLiteral("random"), QString::number(length)}, {});
        QCOMPARE(run.exitCode, 0);
        // Trimming takes off the line end. It cannot hide a wrong length, since letters and digits
        // are not white space.
        const QByteArray text = run.out.trimmed();
        QCOMPARE(text.size(), length);
        for (char c : text)
            QVERIFY((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    }
};

QTEST_GUILESS_MAIN(TestVelmoraConfig)
#include "tst_velmora_config.moc"
