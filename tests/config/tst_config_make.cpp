// `velmora-config make`, `keygen` and `public-key`, run as processes: what make writes is
// what the program decrypts, with an envelope signed under the operators' key; documents the program could
// not use are refused before they reach a mirror.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "base/app_settings.h"
#include "config_envelope.h"
#include "config_signature.h"
#include "encrypt_util.h"

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(QStringLiteral(VELMORA_CONFIG_PATH), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        qFatal("velmora-config did not finish");
    return {tool.exitCode(), tool.readAllStandardOutput(), tool.readAllStandardError()};
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int permissionsOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

const QByteArray websites = R"([{\"name\":\"A\",\"desc\":\"甲\",\"url\":\"https://a.example\"}])";

QByteArray documentWith(const QByteArray &website, const QByteArray &versionCode = "\"7\"")
{
    return "{\n  \"versionCode\": " + versionCode
        + ",\n  \"versionName\": \"1.0.2\",\n"
          "  \"wg\": \"[Interface]\\nPrivateKey = x\\nEndpoint = 203.0.113.1:51820\",\n"
          "  \"notifications\": \"通知一\\n\\nthird\",\n  \"website\": \""
        + website + "\"\n}\n";
}

}  // namespace

class TestConfigMake : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_keyFile;
    QString m_publicKey;

    QString path(const QString &name) const { return m_folder.filePath(name); }
    QString signatureFile() const { return path(QStringLiteral("index.js.sig")); }

    // `make` with the test's signing key, writing the signature beside.
    ToolRun make(const QByteArray &input, const QStringList &extra = {})
    {
        QFile::remove(signatureFile());
        return runTool(QStringList{QStringLiteral("make"), QStringLiteral("--sign"), m_keyFile,
                                   QStringLiteral("--signature-out"), signatureFile()}
                           + extra,
                       input);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_keyFile = path(QStringLiteral("operators.key"));
        const ToolRun run = runTool({QStringLiteral("keygen"), m_keyFile});
        QCOMPARE(run.exitCode, 0);
        m_publicKey = QString::fromLatin1(run.out.trimmed());
        // A private file that holds no key.
        QFile existing(path(QStringLiteral("existing")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
        QVERIFY(existing.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void keygenMakesAPrivateKeyFileAndPrintsItsPublicKey()
    {
        QCOMPARE(permissionsOf(m_keyFile), 0600);
        QVERIFY(readFile(m_keyFile).startsWith("-----BEGIN PRIVATE KEY-----"));
        QCOMPARE(QByteArray::fromBase64(m_publicKey.toLatin1()).size(), 32);
        QCOMPARE(ConfigSignature::publicKeyOf(readFile(m_keyFile)), std::optional<QString>(m_publicKey));
        const ToolRun again = runTool({QStringLiteral("public-key"), m_keyFile});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(QString::fromLatin1(again.out), m_publicKey + u'\n');
        // A second pair is another pair.
        const ToolRun other = runTool({QStringLiteral("keygen"), path(QStringLiteral("other.key"))});
        QCOMPARE(other.exitCode, 0);
        QVERIFY(other.out.trimmed() != m_publicKey.toLatin1());
    }

    void keygenNeverReplacesAFile()
    {
        const QString existing = path(QStringLiteral("existing"));
        const ToolRun run = runTool({QStringLiteral("keygen"), existing});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(readFile(existing), QByteArray("keep me"));
    }

    // The envelope names the exact bytes served, under the operators' key; its sequence
    // and validity are the options' or the defaults (now in seconds, 30 days).
    void makeSignsAnEnvelopeOfTheExactBytesServed()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const ToolRun run = make(documentWith(websites));
        QCOMPARE(run.exitCode, 0);
        const QByteArray signature = readFile(signatureFile());
        QVERIFY(signature.endsWith('\n'));
        const auto opening = ConfigEnvelope::open(m_publicKey, run.out, signature, now);
        QVERIFY2(opening.envelope, qPrintable(opening.problem));
        QVERIFY(qAbs(opening.envelope->sequence - now.toSecsSinceEpoch()) < 60);
        QVERIFY(qAbs(opening.envelope->expires.secsTo(now.addDays(30))) < 60);
        // Not an envelope of anything else, nor valid under another key or after it expired.
        QCOMPARE(ConfigEnvelope::open(m_publicKey, run.out + ' ', signature, now).problem,
                 QStringLiteral("the signature is for another document"));
        QVERIFY(!ConfigEnvelope::open(m_publicKey, documentWith(websites), signature, now).envelope);
        const ToolRun other = runTool({QStringLiteral("public-key"), path(QStringLiteral("other.key"))});
        QCOMPARE(ConfigEnvelope::open(QString::fromLatin1(other.out.trimmed()), run.out, signature, now).problem,
                 QStringLiteral("the signature does not match the document"));
        QVERIFY(ConfigEnvelope::open(m_publicKey, run.out, signature, now.addDays(31))
                    .problem.startsWith(QStringLiteral("the signature expired at ")));

        const ToolRun chosen = make(documentWith(websites), {"--sequence", "42", "--valid-days=2"});
        QCOMPARE(chosen.exitCode, 0);
        const auto chosenOpening = ConfigEnvelope::open(m_publicKey, chosen.out, readFile(signatureFile()), now);
        QVERIFY2(chosenOpening.envelope, qPrintable(chosenOpening.problem));
        QCOMPARE(chosenOpening.envelope->sequence, 42);
        QVERIFY(qAbs(chosenOpening.envelope->expires.secsTo(now.addDays(2))) < 60);
    }

    // Nothing is written without a usable signing key: the program would refuse it.
    void makeRefusesToWriteAnUnsignedDocument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("keyMode");  // of a copy of the key, when --sign names it
        const QString copy = path(QStringLiteral("copy.key"));
        const QString sig = path(QStringLiteral("refused.sig"));
        QTest::newRow("no --sign") << QStringList{"make"} << "needs --sign KEY" << 0600;
        QTest::newRow("no --signature-out") << QStringList{"make", "--sign", copy} << "needs --sign KEY" << 0600;
        QTest::newRow("key readable by others")
            << QStringList{"make", "--sign", copy, "--signature-out", sig} << "open to other users" << 0644;
        QTest::newRow("key missing") << QStringList{"make", "--sign", path("absent.key"), "--signature-out", sig}
                                     << "cannot read the key file" << 0600;
        QTest::newRow("not a key") << QStringList{"make", "--sign", path("existing"), "--signature-out", sig}
                                   << "holds no Ed25519 private key" << 0600;
        for (const char *sequence : {"0", "-3", "9007199254740992", "x"})
            QTest::addRow("sequence %s", sequence)
                << QStringList{"make", "--sign", copy, "--signature-out", sig, "--sequence", sequence}
                << "--sequence needs a whole number" << 0600;
        QTest::newRow("no valid days") << QStringList{"make", "--sign", copy, "--signature-out", sig, "--valid-days=0"}
                                       << "--valid-days needs a whole number" << 0600;
    }

    void makeRefusesToWriteAnUnsignedDocument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QFETCH(int, keyMode);
        const QString copy = path(QStringLiteral("copy.key"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(m_keyFile, copy));
        QVERIFY(::chmod(QFile::encodeName(copy).constData(), mode_t(keyMode)) == 0);
        const ToolRun run = runTool(arguments, documentWith(websites));
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(path(QStringLiteral("refused.sig"))));
        QVERIFY2(QString::fromUtf8(run.err).contains(reason), run.err.constData());
    }

    void writesWhatTheProgramDecrypts_data()
    {
        QTest::addColumn<QStringList>("keyArguments");
        QTest::addColumn<QString>("key");
        QTest::newRow("default key") << QStringList{} << AppSettings::instance().cipherKey();
        QTest::newRow("--key") << QStringList{QStringLiteral("--key"), QStringLiteral("0123456789abcdef")}
                               << QStringLiteral("0123456789abcdef");
    }

    void writesWhatTheProgramDecrypts()
    {
        QFETCH(QStringList, keyArguments);
        QFETCH(QString, key);
        const QByteArray input = documentWith(websites);
        const ToolRun run = make(input, keyArguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.out.endsWith('\n'));  // served as is, strict Base64 takes no line feed
        const auto decrypted = EncryptUtils::decryptBase64(QString::fromLatin1(run.out), key);
        QVERIFY(decrypted.ok());
        QCOMPARE(decrypted.bytes, input);  // the operator's bytes, member order and all
        QCOMPARE(EncryptUtils::aesDecrypt(QString::fromLatin1(run.out), key), QString::fromUtf8(input));
    }

    void refusesWhatTheProgramCouldNotUse_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("wg = x") << "not JSON";
        QTest::newRow("an array") << QByteArray("[1]") << "not a JSON object";
        QTest::newRow("versionCode a number") << documentWith(websites, "7") << "\"versionCode\" is not a text";
        QTest::newRow("wg missing") << QByteArray(
            R"({"versionCode":"7","versionName":"1","notifications":"","website":"[]"})")
                                    << "\"wg\" is missing";
        QTest::newRow("website not JSON") << documentWith("sites") << "\"website\" is not JSON";
        QTest::newRow("website an object") << documentWith(R"({\"name\":\"A\"})") << "\"website\" is not a JSON array";
        QTest::newRow("entry not an object")
            << documentWith(R"([\"https://a.example\"])") << "entry 1 is not an object";
        QTest::newRow("entry without url") << documentWith(
            R"([{\"name\":\"A\",\"desc\":\"a\",\"url\":\"https://a\"},{\"name\":\"B\",\"desc\":\"b\"}])")
                                           << "entry 2 has no text \"url\"";
        QTest::newRow("url a number") << documentWith(R"([{\"name\":\"A\",\"desc\":\"a\",\"url\":5}])")
                                      << "entry 1 has no text \"url\"";
    }

    void refusesWhatTheProgramCouldNotUse()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, reason);
        const ToolRun run = make(input);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(QString::fromUtf8(run.err).contains(reason), run.err.constData());
    }

    void anEmptyWebsiteListIsUsable() { QCOMPARE(make(documentWith("[]")).exitCode, 0); }
};

QTEST_MAIN(TestConfigMake)
#include "tst_config_make.moc"
