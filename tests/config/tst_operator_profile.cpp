// The operator profile a package is built from: what a good one holds, each way a profile
// can be wrong refused with the key and the reason, and the program's settings taking a
// good profile's values as their defaults (the environment still winning).
#include "base/app_settings.h"
#include "base/operator_profile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString key = QString::fromLatin1(QByteArray(32, '\x07').toBase64());

QJsonObject goodProfile()
{
    QJsonArray pool;
    for (int i = 1; i <= 10; ++i)
        pool << QStringLiteral("198.51.100.%1:51820").arg(i);
    return {{QStringLiteral("name"), QStringLiteral("Example provider")},
            {QStringLiteral("accountHost"), QStringLiteral("api.example.net")},
            {QStringLiteral("mirrors"),
             QJsonArray{QStringLiteral("https://a.example.net/c.js"), QStringLiteral("https://b.example.net/c.js"),
                        QStringLiteral("https://c.example.net/c.js"), QStringLiteral("https://d.example.net/c.js")}},
            {QStringLiteral("configPublicKey"), key},
            {QStringLiteral("mailApi"), QStringLiteral("https://mail.example.net")},
            {QStringLiteral("geoipOrigin"), QStringLiteral("https://geoip.example.net:8443")},
            {QStringLiteral("officialSite"), QStringLiteral("https://www.example.net/")},
            {QStringLiteral("probePool"), pool}};
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}
}  // namespace

class TestOperatorProfile : public QObject
{
    Q_OBJECT
private slots:
    void aGoodProfileIsTakenWhole()
    {
        const auto reading = OperatorProfile::read(json(goodProfile()));
        QVERIFY2(reading.profile, qPrintable(reading.problems.join(u'\n')));
        QCOMPARE(reading.profile->name, QStringLiteral("Example provider"));
        QCOMPARE(reading.profile->mirrors.size(), 4);
        QCOMPARE(reading.profile->probePool.size(), 10);
        // What the package holds reads back as the same profile.
        const auto again = OperatorProfile::read(reading.profile->toJson());
        QVERIFY(again.profile);
        QCOMPARE(again.profile->toJson(), reading.profile->toJson());
        QVERIFY(reading.profile->probePoolText().startsWith("198.51.100.1:51820\n198.51.100.2:51820\n"));
    }

    void aBadProfileIsRefusedWithItsReason_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        const auto without = [](const QString &name) {
            QJsonObject profile = goodProfile();
            profile.remove(name);
            return json(profile);
        };
        const auto with = [](const QString &name, const QJsonValue &value) {
            QJsonObject profile = goodProfile();
            profile.insert(name, value);
            return json(profile);
        };
        QJsonArray threeMirrors = goodProfile().value(QStringLiteral("mirrors")).toArray();
        threeMirrors.removeLast();
        QJsonArray plainMirror = goodProfile().value(QStringLiteral("mirrors")).toArray();
        plainMirror.replace(1, QStringLiteral("http://b.example.net/c.js"));
        QJsonArray twicePool = goodProfile().value(QStringLiteral("probePool")).toArray();
        twicePool.replace(9, twicePool.at(0));
        QJsonArray badCandidate = goodProfile().value(QStringLiteral("probePool")).toArray();
        badCandidate.replace(3, QStringLiteral("198.51.100.4:70000"));

        QTest::newRow("no key") << without(QStringLiteral("configPublicKey"))
                                << QStringLiteral("configPublicKey: missing");
        QTest::newRow("a key of 31 bytes")
            << with(QStringLiteral("configPublicKey"), QString::fromLatin1(QByteArray(31, '\x07').toBase64()))
            << QStringLiteral("configPublicKey: an Ed25519 public key is 32 bytes, this one is 31");
        QTest::newRow("a key that is no Base64")
            << with(QStringLiteral("configPublicKey"), QStringLiteral("not*base64"))
            << QStringLiteral("configPublicKey: not Base64");
        QTest::newRow("an http mirror") << with(QStringLiteral("mirrors"), plainMirror)
                                        << QStringLiteral(
                                               "mirrors[1]: \"http://b.example.net/c.js\" is not an HTTPS address");
        QTest::newRow("three mirrors") << with(QStringLiteral("mirrors"), threeMirrors)
                                       << QStringLiteral("mirrors: 3 given, 4 needed");
        QTest::newRow("an empty pool") << with(QStringLiteral("probePool"), QJsonArray())
                                       << QStringLiteral("probePool: 0 candidates, between 10 and 256 needed");
        QTest::newRow("a candidate twice") << with(QStringLiteral("probePool"), twicePool)
                                           << QStringLiteral("probePool[9]: \"198.51.100.1:51820\" is listed twice");
        QTest::newRow("a port out of range") << with(QStringLiteral("probePool"), badCandidate)
                                             << QStringLiteral("probePool[3]: \"198.51.100.4:70000\" is not host:port");
        QTest::newRow("an account host with a scheme")
            << with(QStringLiteral("accountHost"), QStringLiteral("https://api.example.net"))
            << QStringLiteral("accountHost: \"https://api.example.net\" is not a host name");
        QTest::newRow("a mail service with a path")
            << with(QStringLiteral("mailApi"), QStringLiteral("https://mail.example.net/api"))
            << QStringLiteral("mailApi: \"https://mail.example.net/api\" must be an origin");
        QTest::newRow("a number for a name")
            << with(QStringLiteral("name"), 7) << QStringLiteral("name: must be a text that is not empty");
        QTest::newRow("a mistyped key") << with(QStringLiteral("mirror"), QJsonArray())
                                        << QStringLiteral("\"mirror\": not a key of a profile");
        QTest::newRow("not JSON") << QByteArray("{\"name\": ") << QStringLiteral("not JSON");
        QTest::newRow("a list") << QByteArray("[]") << QStringLiteral("not a JSON object");
    }
    void aBadProfileIsRefusedWithItsReason()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        const auto reading = OperatorProfile::read(text);
        QVERIFY(!reading.profile);
        const QString problems = reading.problems.join(u'\n');
        QVERIFY2(problems.contains(reason), qPrintable(problems));
        QVERIFY(!problems.contains(key));  // a key is never quoted back
    }

    void theSkeletonNamesEveryKeyAndOnlyItsKeyIsLeftToFill()
    {
        const auto reading = OperatorProfile::read(OperatorProfile::skeleton());
        QCOMPARE(reading.problems, QStringList{QStringLiteral("configPublicKey: not Base64")});
    }

    // The settings' defaults become the profile's; the environment still wins, and a bad
    // profile leaves the defaults with the reasons why.
    void theSettingsTakeAProfilesValuesAsDefaults()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("profile.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json(goodProfile()));
        file.close();
        QFile pool(folder.filePath(QStringLiteral("probe-pool")));
        QVERIFY(pool.open(QIODevice::WriteOnly));
        pool.close();

        qputenv("VELMORA_PROFILE", path.toLocal8Bit());
        qputenv("VELMORA_MAIL_API", "https://elsewhere.example");
        const AppSettings settings;
        qunsetenv("VELMORA_MAIL_API");
        QCOMPARE(settings.profileName(), QStringLiteral("Example provider"));
        QVERIFY(settings.providerConfigured());
        QCOMPARE(settings.mirrors().first(), QStringLiteral("https://a.example.net/c.js"));
        QCOMPARE(settings.configPublicKey(), key);
        QCOMPARE(settings.geoipOrigin(), QStringLiteral("https://geoip.example.net:8443"));
        QCOMPARE(settings.probePool(), pool.fileName());
        QCOMPARE(settings.mailApi(), QStringLiteral("https://elsewhere.example"));

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"name": "broken"})");
        file.close();
        const AppSettings refused;
        qunsetenv("VELMORA_PROFILE");
        QCOMPARE(refused.profileName(), QString());
        QVERIFY(refused.profileProblems().contains(QStringLiteral("mirrors: missing")));
        QCOMPARE(refused.accountHost(), QStringLiteral("api.velmora-vpn.com"));
    }
};

QTEST_GUILESS_MAIN(TestOperatorProfile)
#include "tst_operator_profile.moc"
