// The remote configuration walk of HomeLogic's start-up, against real HTTPS mirrors on
// loopback, the real cipher, a real preference store (with a keyring) and the debug log.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "app_locale.h"
#include "app_settings.h"
#include "custom_interceptor.h"
#include "debug_log_reader.h"
#include "encrypt_util.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "http_client.h"
#include "mirror_set.h"
#include "preference_keys.h"
#include "preference_store.h"
#include "test_certificates.h"
#include "test_http_client.h"

namespace {

const QString secretMarker = QStringLiteral("PRIVATE-KEY-4f1d0c");
const QString runningVersion = QStringLiteral(VELMORA_VERSION);
const QByteArray textType = "text/plain; charset=utf-8";

QJsonObject document(const QString &versionName = runningVersion)
{
    const QJsonArray websites{QJsonObject{{"name", "A"}, {"desc", "first"}, {"url", "https://a.example"}}};
    return {
        {"versionCode", "7"},
        {"versionName", versionName},
        {"wg", QStringLiteral("[Interface]\nPrivateKey = %1\n[Peer]\nEndpoint = 203.0.113.1:51820").arg(secretMarker)},
        {"notifications", "first notice\nsecond notice"},
        {"website", QString::fromUtf8(QJsonDocument(websites).toJson(QJsonDocument::Compact))},
    };
}

QByteArray plain(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray encrypted(const QByteArray &plainText, const QString &key = AppSettings::instance().cipherKey())
{
    return EncryptUtils::aesEncrypt(QString::fromUtf8(plainText), key).toLatin1();
}

QByteArray encrypted(const QJsonObject &object)
{
    return encrypted(plain(object));
}

QByteArray madeByTheTool(const QByteArray &plainText)
{
    QProcess tool;
    tool.start(QStringLiteral(VELMORA_CONFIG_PATH), {QStringLiteral("make")});
    tool.write(plainText);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        qFatal("velmora-config make failed: %s", tool.readAllStandardError().constData());
    return tool.readAllStandardOutput();
}

// One mirror of a walk, by what it serves.
enum class Mirror {
    Good,
    Refused,
    Status500,
    Html,
    WrongKey,
    PlainJsonText,
    ServedAsJson,
    VersionCodeNumber,
    NotAnObject,
    OverOneMebibyte,
    MadeByTool
};

void addMirror(MirrorSet &mirrors, Mirror kind)
{
    QJsonObject numberVersion = document();
    numberVersion["versionCode"] = 7;
    switch (kind) {
    case Mirror::Good:
        return mirrors.add(200, textType, encrypted(document()));
    case Mirror::Refused:
        return mirrors.addRefused();
    case Mirror::Status500:
        return mirrors.add(500, textType, "internal error");
    case Mirror::Html:
        return mirrors.add(200, "text/html", "<html>" + plain(document()) + "</html>");
    case Mirror::WrongKey:
        return mirrors.add(200, textType, encrypted(plain(document()), "0123456789abcdef"));
    case Mirror::PlainJsonText:
        return mirrors.add(200, textType, plain(document()));
    case Mirror::ServedAsJson:
        return mirrors.add(200, "application/json", plain(document()));
    case Mirror::VersionCodeNumber:
        return mirrors.add(200, textType, encrypted(numberVersion));
    case Mirror::NotAnObject:
        return mirrors.add(200, textType, encrypted(QByteArray("[\"wg\"]")));
    case Mirror::OverOneMebibyte: {
        // A valid document, padded with spaces past the limit.
        QByteArray padded = plain(document());
        padded.append(QByteArray(1024 * 1024, ' '));
        return mirrors.add(200, textType, encrypted(padded));
    }
    case Mirror::MadeByTool:
        return mirrors.add(200, textType, madeByTheTool(plain(document())));
    }
}

}  // namespace

using MirrorKinds = QList<Mirror>;
Q_DECLARE_METATYPE(Mirror)

class TestRemoteConfiguration : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeTunnelService> m_tunnel;
    std::unique_ptr<MirrorSet> m_mirrors;
    std::unique_ptr<HomeLogic> m_home;
    bool m_loaded = false;
    qsizetype m_logStart = 0;

    // What this test function wrote to the debug log.
    QString logOfThisTest() { return debugLogText().mid(m_logStart); }

    PreferenceStore *store() { return PreferenceStore::instance(); }

    // Runs HomeLogic's start-up against the mirrors and waits until the walk has ended.
    void startUp(const MirrorKinds &kinds)
    {
        for (Mirror kind : kinds)
            addMirror(*m_mirrors, kind);
        AppSettings::instance().set(AppSettings::Key::Mirrors, m_mirrors->urls().join(u','));
        m_home = std::make_unique<HomeLogic>(nullptr);
        QSignalSpy finished(m_home.get(), &HomeLogic::remoteConfigurationFinished);
        QCoro::waitFor(m_home->initConfig());
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
        QCOMPARE(finished.size(), 1);
        m_loaded = finished.first().first().toBool();
    }

    void storePreviousRun()
    {
        store()->writeText(PrefKey::configKey, QStringLiteral("previous wg"));
        store()->writeText(PrefKey::notificationKey, QStringLiteral("previous notice"));
        store()->writeText(PrefKey::websiteKey, QStringLiteral("[]"));
    }

    void verifyPreviousRunKept()
    {
        QCOMPARE(store()->readText(PrefKey::configKey), QStringLiteral("previous wg"));
        QCOMPARE(store()->readText(PrefKey::notificationKey), QStringLiteral("previous notice"));
        QCOMPARE(store()->readText(PrefKey::websiteKey), QStringLiteral("[]"));
    }

    void verifyDocumentStored()
    {
        const QJsonObject expected = document();
        QCOMPARE(store()->readText(PrefKey::configKey), expected["wg"].toString());
        QCOMPARE(store()->readText(PrefKey::notificationKey), expected["notifications"].toString());
        QCOMPARE(store()->readText(PrefKey::websiteKey), expected["website"].toString());
    }

    // The document's contents never reach the log: not the key, not the ciphertext.
    void verifyLogHoldsNoDocument()
    {
        const QString log = logOfThisTest();
        QVERIFY(!log.contains(secretMarker));
        QVERIFY(!log.contains(QString::fromLatin1(encrypted(document()).left(24))));
        QVERIFY(!log.contains(QStringLiteral("second notice")));
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("velmora-remote-config-test"));
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppLocale::instance()->install();
        installTestHttpClient(this, true);
        QCoro::waitFor(store()->open());
    }

    void init()
    {
        m_tunnel = std::make_unique<FakeTunnelService>();
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_tunnel->socketPath());
        m_mirrors = std::make_unique<MirrorSet>();
        for (const QString &key :
             {PrefKey::configKey, PrefKey::notificationKey, PrefKey::websiteKey, PrefKey::currentNode})
            store()->remove(key);
        m_logStart = debugLogText().size();
    }

    void cleanup()
    {
        m_home.reset();
        m_tunnel.reset();
        m_mirrors.reset();
    }

    void theWalkStopsAtTheFirstUsableDocument_data()
    {
        QTest::addColumn<MirrorKinds>("mirrors");
        QTest::addColumn<QStringList>("requested");  // refused mirrors see no request
        QTest::addColumn<int>("failedBefore");       // mirrors that failed before the one used
        using M = Mirror;
        QTest::newRow("first good") << MirrorKinds{M::Good, M::Good, M::Good, M::Good} << QStringList{"/m1"} << 0;
        QTest::newRow("first refused, second good: no third request")
            << MirrorKinds{M::Refused, M::Good, M::Good, M::Good} << QStringList{"/m2"} << 1;
        QTest::newRow("status 500 then good") << MirrorKinds{M::Status500, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("not a document then good") << MirrorKinds{M::Html, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("wrong key then good") << MirrorKinds{M::WrongKey, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("served as JSON then good")
            << MirrorKinds{M::ServedAsJson, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("versionCode a number then good")
            << MirrorKinds{M::VersionCodeNumber, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("not an object then good")
            << MirrorKinds{M::NotAnObject, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("over 1 MiB then good")
            << MirrorKinds{M::OverOneMebibyte, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("unencrypted plain JSON text is accepted")
            << MirrorKinds{M::PlainJsonText, M::Good} << QStringList{"/m1"} << 0;
        QTest::newRow("made by velmora-config make") << MirrorKinds{M::MadeByTool} << QStringList{"/m1"} << 0;
    }

    void theWalkStopsAtTheFirstUsableDocument()
    {
        QFETCH(MirrorKinds, mirrors);
        QFETCH(QStringList, requested);
        QFETCH(int, failedBefore);
        storePreviousRun();
        startUp(mirrors);
        QVERIFY(m_loaded);
        QCOMPARE(m_mirrors->requestedPaths(), requested);
        verifyDocumentStored();
        QCOMPARE(m_home->updateStatus(), QStringLiteral("Already the latest version"));
        const QString log = logOfThisTest();
        for (int i = 1; i <= failedBefore; ++i)
            QVERIFY(log.contains(
                QStringLiteral("remote configuration: mirror %1 of %2 failed: ").arg(i).arg(mirrors.size())));
        QVERIFY(log.contains(QStringLiteral("remote configuration: loaded from mirror %1 of %2")
                                 .arg(failedBefore + 1)
                                 .arg(mirrors.size())));
        verifyLogHoldsNoDocument();
    }

    void whenEveryMirrorFailsNothingChanges_data()
    {
        QTest::addColumn<MirrorKinds>("mirrors");
        QTest::addColumn<QStringList>("requested");
        using M = Mirror;
        QTest::newRow("four failing in four ways")
            << MirrorKinds{M::Status500, M::Html, M::WrongKey, M::OverOneMebibyte}
            << QStringList{"/m1", "/m2", "/m3", "/m4"};
        QTest::newRow("all refused") << MirrorKinds{M::Refused, M::Refused, M::Refused, M::Refused} << QStringList{};
    }

    void whenEveryMirrorFailsNothingChanges()
    {
        QFETCH(MirrorKinds, mirrors);
        QFETCH(QStringList, requested);
        storePreviousRun();
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        startUp(mirrors);
        QVERIFY(!m_loaded);
        QCOMPARE(m_mirrors->requestedPaths(), requested);
        verifyPreviousRunKept();
        QCOMPARE(m_home->updateStatus(), QString());
        QCOMPARE(m_home->currentNode(), QString());  // not restored without a document
        const QString log = logOfThisTest();
        for (int i = 1; i <= 4; ++i)
            QVERIFY(log.contains(QStringLiteral("remote configuration: mirror %1 of 4 failed: ").arg(i)));
        QVERIFY(log.contains(QStringLiteral("remote configuration: no mirror delivered a usable document")));
        verifyLogHoldsNoDocument();
    }

    // Members are stored as they pass, in the order wg, notifications, website.
    void aBadMemberLeavesTheEarlierOnesStored_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("missing");  // else a number
        QTest::addColumn<QStringList>("replaced");
        const QStringList none;
        QTest::newRow("website missing") << "website" << true
                                         << QStringList{PrefKey::configKey, PrefKey::notificationKey};
        QTest::newRow("website a number")
            << "website" << false << QStringList{PrefKey::configKey, PrefKey::notificationKey};
        QTest::newRow("notifications missing") << "notifications" << true << QStringList{PrefKey::configKey};
        QTest::newRow("wg a number") << "wg" << false << none;
        QTest::newRow("versionName missing") << "versionName" << true << none;
    }

    void aBadMemberLeavesTheEarlierOnesStored()
    {
        QFETCH(QString, member);
        QFETCH(bool, missing);
        QFETCH(QStringList, replaced);
        QJsonObject broken = document();
        if (missing)
            broken.remove(member);
        else
            broken[member] = 12;
        m_mirrors->add(200, textType, encrypted(broken));
        m_mirrors->add(500, textType, "internal error");
        storePreviousRun();
        startUp({});
        QVERIFY(!m_loaded);
        QCOMPARE(m_mirrors->requestedPaths(), (QStringList{"/m1", "/m2"}));  // the next one was tried
        const QHash<QString, QString> previous{{PrefKey::configKey, "previous wg"},
                                               {PrefKey::notificationKey, "previous notice"},
                                               {PrefKey::websiteKey, "[]"}};
        const QHash<QString, QString> fromDocument{{PrefKey::configKey, broken["wg"].toString()},
                                                   {PrefKey::notificationKey, broken["notifications"].toString()},
                                                   {PrefKey::websiteKey, broken["website"].toString()}};
        for (const QString &key : {PrefKey::configKey, PrefKey::notificationKey, PrefKey::websiteKey})
            QCOMPARE(store()->readText(key), replaced.contains(key) ? fromDocument[key] : previous[key]);
        QCOMPARE(m_home->updateStatus(), QString());
        const QString reason = missing ? QStringLiteral("the member \"%1\" is missing")
                                       : QStringLiteral("the member \"%1\" is not a text");
        QVERIFY(logOfThisTest().contains(QStringLiteral("mirror 1 of 2 failed: ") + reason.arg(member)));
    }

    void theUpdateStatusComparesNamesExactly_data()
    {
        QTest::addColumn<QString>("versionName");
        QTest::addColumn<QString>("status");
        QTest::newRow("same") << runningVersion << "Already the latest version";
        QTest::newRow("older still counts as new") << "0.9.9"
                                                   << "There is a new version";
        QTest::newRow("newer") << "99.0.0"
                               << "There is a new version";
        QTest::newRow("trailing space differs") << runningVersion + u' ' << "There is a new version";
    }

    void theUpdateStatusComparesNamesExactly()
    {
        QFETCH(QString, versionName);
        QFETCH(QString, status);
        m_mirrors->add(200, textType, encrypted(document(versionName)));
        startUp({});
        QVERIFY(m_loaded);
        QCOMPARE(m_home->version(), runningVersion);
        QCOMPARE(m_home->updateStatus(), status);
    }

    void theChosenServerIsRestoredAndApplied()
    {
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        startUp({Mirror::Good});
        QVERIFY(m_loaded);
        QCOMPARE(m_home->currentNode(), QStringLiteral("192.0.2.7:443#3"));
        QTRY_VERIFY(store()->readText(PrefKey::configKey).endsWith(u"\n[Peer]\nEndpoint = 192.0.2.7:443"));
        QVERIFY(store()->readText(PrefKey::configKey).contains(secretMarker));
    }
};

QTEST_MAIN(TestRemoteConfiguration)
#include "tst_remote_configuration.moc"
