// standins/start and standins/stop, run as scripts/run and the benchmarks run them: the
// environment file names mirrors that fail as they should and one that serves the
// document, an account service with the demo account whose code mails reach the mailbox
// service, a geolocation service (on loopback here: without the WireGuard peer it runs in
// this namespace), all behind the one CA, and stopping ends the servers.
#include <QDnsLookup>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include "base/operator_profile.h"
#include "config_envelope.h"
#include "config_signature.h"
#include "standin_stack.h"

namespace {

int runScript(const QString &name, const QStringList &arguments)
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_BUILD_DIR"), QStringLiteral(VELMORA_BUILD_DIR));
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(STANDINS_DIR "/") + name, arguments);
    if (!script.waitForFinished(60000))
        return -1;
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
}

// NAME='value' lines, as a shell reads them when the value holds no single quote.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestStandinStack : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    QHash<QString, QString> m_environment;
    QNetworkAccessManager m_network;

    QStringList mirrors() const { return m_environment.value(QStringLiteral("VELMORA_MIRRORS")).split(u','); }

    QString accountService(const QString &path) const
    {
        return QStringLiteral("https://") + m_environment.value(QStringLiteral("VELMORA_ACCOUNT_HOST")) + path;
    }

    // Fetches an address (a POST when there is a form), trusting only the stack's CA; the
    // reply has finished on return.
    std::unique_ptr<QNetworkReply> fetch(const QString &address, const QByteArray &form = {},
                                         const QByteArray &token = {})
    {
        QNetworkRequest request{QUrl(address)};
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(m_environment.value(QStringLiteral("VELMORA_CA_FILE"))));
        request.setSslConfiguration(ssl);
        if (!token.isEmpty())
            request.setRawHeader("token", token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        std::unique_ptr<QNetworkReply> reply(form.isEmpty() ? m_network.get(request) : m_network.post(request, form));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(20000);
        return reply;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        QCOMPARE(runScript(QStringLiteral("start"), {m_runtime.path(), QStringLiteral("--without-peer")}), 0);
        m_environment = StandinStack::readEnvironmentFile(m_runtime.filePath(QStringLiteral("standins.env")));
    }

    void theEnvironmentFileNamesWhatTheProgramReads()
    {
        QCOMPARE(mirrors().size(), 4);
        QCOMPARE(m_environment.value(QStringLiteral("STANDIN_GOOD_MIRROR")), mirrors().last());
        QVERIFY(!QSslCertificate::fromPath(m_environment.value(QStringLiteral("VELMORA_CA_FILE"))).isEmpty());
        const QByteArray pool = readFile(m_environment.value(QStringLiteral("VELMORA_PROBE_POOL")));
        QCOMPARE(pool.trimmed().split('\n').size(), 10);
        QVERIFY(readFile(m_environment.value(QStringLiteral("VELMORA_STANDIN_WG_CONFIG"))).contains("\nEndpoint = "));
    }

    // What a package for the stack would be built from: a profile the checks take, naming
    // the very services of the environment file.
    void theStackIsAlsoAnOperatorProfile()
    {
        const auto reading = OperatorProfile::readFile(m_environment.value(QStringLiteral("STANDIN_PROFILE")));
        QVERIFY2(reading.profile, qPrintable(reading.problems.join(u'\n')));
        QCOMPARE(reading.profile->mirrors, mirrors());
        QCOMPARE(reading.profile->configPublicKey, m_environment.value(QStringLiteral("VELMORA_CONFIG_PUBLIC_KEY")));
        QCOMPARE(reading.profile->accountHost, m_environment.value(QStringLiteral("VELMORA_ACCOUNT_HOST")));
        QCOMPARE(reading.profile->probePoolText(), readFile(m_environment.value(QStringLiteral("VELMORA_PROBE_POOL"))));
    }

    void eachMirrorAnswersAsItsPartInTheWalk_data()
    {
        QTest::addColumn<int>("mirror");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("refused") << 0 << QNetworkReply::ConnectionRefusedError << 0 << QByteArray();
        QTest::newRow("status 500") << 1 << QNetworkReply::InternalServerError << 500 << QByteArray("text/plain");
        QTest::newRow("no document") << 2 << QNetworkReply::NoError << 200 << QByteArray("text/html");
        QTest::newRow("the document") << 3 << QNetworkReply::NoError << 200 << QByteArray("application/javascript");
    }

    void eachMirrorAnswersAsItsPartInTheWalk()
    {
        QFETCH(int, mirror);
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        const auto reply = fetch(mirrors().value(mirror));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), error);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), contentType);
    }

    void theGoodMirrorServesTheDocumentVelmoraConfigMade()
    {
        const auto reply = fetch(mirrors().last());
        QVERIFY(reply->isFinished());
        const QByteArray made = readFile(m_runtime.filePath(QStringLiteral("index.js")));
        QVERIFY(!made.isEmpty());
        QCOMPARE(reply->readAll(), made);
    }

    // The stack signs its document like an operator: the signature beside it verifies
    // under the public key the environment file names, and the private key stays private.
    void theDocumentIsSignedWithTheStacksOwnKey()
    {
        const QString publicKey = m_environment.value(QStringLiteral("VELMORA_CONFIG_PUBLIC_KEY"));
        QCOMPARE(QByteArray::fromBase64(publicKey.toLatin1()).size(), 32);
        const auto document = fetch(mirrors().last());
        const auto signature = fetch(ConfigSignature::signatureUrlOf(mirrors().last()));
        QCOMPARE(signature->error(), QNetworkReply::NoError);
        const auto opening = ConfigEnvelope::open(publicKey, document->readAll(), signature->readAll(),
                                                  QDateTime::currentDateTimeUtc());
        QVERIFY2(opening.envelope, qPrintable(opening.problem));
        const QFileInfo key(m_runtime.filePath(QStringLiteral("config-signing.key")));
        QCOMPARE(
            key.permissions()
                & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::Permissions());
    }

    // The demo account signs in with the user name and password the file names; the
    // program's CA file is the mirrors' and the account service's alike.
    void theAccountServiceHasTheDemoAccount()
    {
        const QList<QByteArray> demo
            = readFile(m_environment.value(QStringLiteral("STANDIN_DEMO_ACCOUNT"))).split('\n');
        QCOMPARE(demo.size(), 3);  // user name, password, nothing after the last line feed
        const auto signIn = fetch(accountService(QStringLiteral("/token/login")),
                                  "username=" + demo[0].toPercentEncoding()
                                      + "&password=" + demo[1].toPercentEncoding());
        QCOMPARE(signIn->error(), QNetworkReply::NoError);
        const QJsonObject signedIn = QJsonDocument::fromJson(signIn->readAll()).object();
        QCOMPARE(signedIn.value("code").toInt(-1), 0);
        const QByteArray token = signedIn.value("token").toString().toLatin1();
        QVERIFY(!token.isEmpty());
        const auto information = fetch(accountService(QStringLiteral("/sys/user/sysInfo")), {}, token);
        const QJsonObject shown = QJsonDocument::fromJson(information->readAll()).object();
        QCOMPARE(shown.value("data").toObject().value("userInfo").toObject().value("userName").toString(),
                 QString::fromUtf8(demo[0]));
        // The log is the service's, and holds no secret.
        const QByteArray log = readFile(m_environment.value(QStringLiteral("STANDIN_ACCOUNT_LOG")));
        QVERIFY(log.contains("account " + demo[0] + " ("));
        QVERIFY(!log.contains(demo[1]));
        QVERIFY(!log.contains(token));
    }

    // The mailbox answers on its API URL, and a code the account service mails for the demo
    // account (demo@velmora.test) arrives there after the sample mail.
    void theDemoAccountsCodeMailsArriveInTheMailbox()
    {
        const QString api = m_environment.value(QStringLiteral("VELMORA_MAIL_API")) + QStringLiteral("/api/v1/");
        QVERIFY(api.startsWith(QStringLiteral("https://127.0.0.1:")));
        const auto domains = fetch(api + QStringLiteral("?action=getDomainList"));
        QCOMPARE(domains->error(), QNetworkReply::NoError);
        QVERIFY(QJsonDocument::fromJson(domains->readAll()).array().contains(QJsonValue("velmora.test")));
        const QString demoMessages = api + QStringLiteral("?action=getMessages&login=demo&domain=velmora.test");
        QCOMPARE(QJsonDocument::fromJson(fetch(demoMessages)->readAll()).array().size(), 1);

        const QByteArray demoUser
            = readFile(m_environment.value(QStringLiteral("STANDIN_DEMO_ACCOUNT"))).split('\n')[0];
        const auto sent = fetch(accountService(QStringLiteral("/verification/mail/sendCodeByUserName?username=")
                                               + QString::fromLatin1(demoUser.toPercentEncoding())),
                                "username=" + demoUser.toPercentEncoding());
        QCOMPARE(QJsonDocument::fromJson(sent->readAll()).object().value("code").toInt(-1), 0);
        const QJsonArray messages = QJsonDocument::fromJson(fetch(demoMessages)->readAll()).array();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.first().toObject().value("subject").toString(), QStringLiteral("Your Velmora VPN code"));
    }

    void theGeolocationServiceAnswersWithTheCallersAddress()
    {
        const QString origin = m_environment.value(QStringLiteral("VELMORA_GEOIP_ORIGIN"));
        QVERIFY(origin.startsWith(QStringLiteral("https://127.0.0.1:")));
        const auto reply = fetch(origin + QStringLiteral("/geoip"));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        QCOMPARE(answer.value("ip").toString(), QStringLiteral("127.0.0.1"));
        for (const char *field : {"country_code", "country", "region", "city", "timezone"})
            QVERIFY2(!answer.value(QLatin1String(field)).toString().isEmpty(), field);
        QVERIFY(answer.value("latitude").isDouble() && answer.value("longitude").isDouble());
    }

    // The leak check's zone names the resolver that asked it: here the test itself, asking
    // directly. Names outside the zone are refused. Port 53: only a stack started as root has it.
    void theLeakCheckZoneAnswersWithTheAskersAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("answer");  // empty: refused
        QTest::newRow("a fresh name in the zone") << "f00dfeed12345678.leak.velmora.test"
                                                  << "127.0.0.1";
        QTest::newRow("any case") << "Another.LEAK.velmora.test"
                                  << "127.0.0.1";
        QTest::newRow("the zone itself") << "leak.velmora.test"
                                         << "";
        QTest::newRow("outside it") << "example.org"
                                    << "";
    }

    void theLeakCheckZoneAnswersWithTheAskersAddress()
    {
        QFETCH(QString, name);
        QFETCH(QString, answer);
        const QString zone = m_environment.value(QStringLiteral("VELMORA_LEAK_CHECK_ZONE"));
        if (zone.isEmpty())
            QSKIP("the zone's stand-in runs only in a stack started as root (port 53)");
        QCOMPARE(zone, QStringLiteral("leak.velmora.test"));
        const auto reading = OperatorProfile::readFile(m_environment.value(QStringLiteral("STANDIN_PROFILE")));
        QVERIFY(reading.profile);
        QCOMPARE(reading.profile->leakCheckZone, zone);
        QDnsLookup lookup(QDnsLookup::A, name,
                          QHostAddress(m_environment.value(QStringLiteral("VELMORA_LEAK_CHECK_DNS"))));
        QSignalSpy finished(&lookup, &QDnsLookup::finished);
        lookup.lookup();
        QVERIFY(finished.wait(5000));
        if (answer.isEmpty()) {
            QVERIFY(lookup.hostAddressRecords().isEmpty());
            return;
        }
        QCOMPARE(lookup.error(), QDnsLookup::NoError);
        QCOMPARE(lookup.hostAddressRecords().size(), 1);
        QCOMPARE(lookup.hostAddressRecords().first().value().toString(), answer);
    }

    // Last: it ends the stack the other tests use.
    void stoppingEndsTheServers()
    {
        QCOMPARE(runScript(QStringLiteral("stop"), {m_runtime.path()}), 0);
        m_network.clearConnectionCache();
        for (const QString &address :
             {mirrors().last(), accountService(QStringLiteral("/sys/user/sysInfo")),
              m_environment.value(QStringLiteral("VELMORA_MAIL_API")) + QStringLiteral("/api/v1/"),
              m_environment.value(QStringLiteral("VELMORA_GEOIP_ORIGIN")) + QStringLiteral("/geoip")})
            QCOMPARE(fetch(address)->error(), QNetworkReply::ConnectionRefusedError);
    }
};

QTEST_GUILESS_MAIN(TestStandinStack)
#include "tst_standin_stack.moc"
