// Who may command the service, and what a hostile configuration cannot make it do.
#include "line_client.h"
#include "privileges.h"
#include "service_process.h"
#include "test_netns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {
const QString privateKey = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
const QString peerKey = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");

QJsonObject startArguments(const QString &config)
{
    return {{QStringLiteral("serverAddress"), QStringLiteral("10.77.251.1:51820#1")},
            {QStringLiteral("wgQuickConfig"), config},
            {QStringLiteral("providerBundleIdentifier"), QStringLiteral("com.ostrand.wireguardvpn.WGExtension")}};
}
}  // namespace

class TestServiceSecurity : public QObject
{
    Q_OBJECT
private slots:
    // Root is not implied: the test runs as root, but only uid 65534 is allowed.
    void userNotAllowedIsRefused()
    {
        ServiceProcess service;
        const QString error = service.start({QStringLiteral("65534")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        LineClient client;
        QVERIFY(client.connectTo(service.socketPath()));
        const auto greeting = client.next();
        QVERIFY(greeting);
        QCOMPARE(greeting->value(QStringLiteral("code")).toString(), QStringLiteral("denied"));

        const QString config
            = QStringLiteral("[Interface]\nPrivateKey = %1\n[Peer]\nPublicKey = %2\nEndpoint = 10.77.251.1:51820\n")
                  .arg(privateKey, peerKey);
        // The connection ends with the greeting: nothing sent afterwards is answered.
        int id = 0;
        for (const QString &method : {QStringLiteral("initialize"), QStringLiteral("start"), QStringLiteral("stop")})
            client.sendRequest(++id, method, method == QLatin1String("start") ? startArguments(config) : QJsonObject{});
        QVERIFY(!client.next(2000));
        QVERIFY(!client.isConnected());
        // A refused start must not have reached the tunnel: nothing was logged as requested.
        QVERIFY(!service.log().contains("start requested"));
        QVERIFY(service.isRunning());
    }

    void hookKeysAreNeverRun()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        TestNetns netns(QStringLiteral("vt-hooks"));
        QVERIFY(netns.isValid());
        ServiceProcess service;
        const QString error = service.start({QStringLiteral("0")}, netns.name(),
                                            {QStringLiteral("--handshake-timeout"), QStringLiteral("1")});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const QString marker = QDir::temp().filePath(
            QStringLiteral("velmora-hook-%1-").arg(QCoreApplication::applicationPid()));
        const QStringList hooks = {QStringLiteral("PreUp"), QStringLiteral("PostUp"), QStringLiteral("PreDown"),
                                   QStringLiteral("PostDown")};
        QString hookLines;
        for (const QString &hook : hooks)
            hookLines += QStringLiteral("%1 = touch %2%1\n").arg(hook, marker);
        // Nobody answers at this endpoint, so the tunnel stays without a handshake.
        const QString config
            = QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = 10.77.250.2/32\n%2SaveConfig = true\n"
                             "[Peer]\nPublicKey = %3\nAllowedIPs = 10.77.250.0/24\nEndpoint = 10.77.251.1:51820\n")
                  .arg(privateKey, hookLines, peerKey);

        LineClient client;
        QVERIFY(client.connectTo(service.socketPath()));
        client.sendRequest(1, QStringLiteral("start"), startArguments(config));
        const auto reply = client.nextReply();
        QVERIFY(reply);
        QCOMPARE(reply->value(QStringLiteral("ok")).toBool(), true);
        QVERIFY(client.waitForStage(QStringLiteral("connecting")));
        QVERIFY(client.waitForStage(QStringLiteral("no_connection")));
        client.sendRequest(2, QStringLiteral("stop"));
        QVERIFY(client.waitForStage(QStringLiteral("disconnected")));

        for (const QString &hook : hooks)
            QVERIFY2(!QFile::exists(marker + hook), qPrintable(hook + QStringLiteral(" was run")));
        QVERIFY(service.log().contains("ignoring line 5: postup"));
        // Nothing of the configuration's secrets reaches the log.
        QVERIFY(!service.log().contains(privateKey.toLatin1()));
        // The device goes as wireguard-go finishes exiting, just after "disconnected".
        QTRY_COMPARE(netns.run({QStringLiteral("ip"), QStringLiteral("-o"), QStringLiteral("link")}).count(u'\n'), 1);
    }
};

QTEST_GUILESS_MAIN(TestServiceSecurity)
#include "tst_service_security.moc"
