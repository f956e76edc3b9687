// `velmora-config make`, run as a process: what it writes is what the program decrypts,
// and documents the program could not use are refused before they reach a mirror.
#include <QtTest>

#include <QProcess>

#include "app_settings.h"
#include "encrypt_util.h"

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun make(const QByteArray &input, const QStringList &extra = {})
{
    QProcess tool;
    tool.start(QStringLiteral(VELMORA_CONFIG_PATH), QStringList{QStringLiteral("make")} + extra);
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        qFatal("velmora-config did not finish");
    return {tool.exitCode(), tool.readAllStandardOutput(), tool.readAllStandardError()};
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

private slots:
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
