// Who may command the service, and what a hostile configuration cannot make it do.
#include "line_client.h"
#include "privileges.h"
#include "service_process.h"
#include "test_netns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString privateKey = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
const QString peerKey = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");

QJsonObject startArguments(const QString &config)
{
    return {{QStringLiteral("serverAddress"), QStringLiteral("10.77.251.1:51820#1")},
            {QStringLiteral("wgQuickConfig"), config},
            {QStringLiteral("providerBundleIdentifier"), QStringLiteral("com.ostrand.wireguardvpn.WGExtension")}};
}
// Connects to the service as another user (uid 65534) with the given primary and
// supplementary groups, and returns the first line the service tells that connection.
// The kernel records these credentials at connect(); the child only makes system calls.
QByteArray greetingAs(const QString &socketPath, gid_t primary, const QList<gid_t> &supplementary)
{
    const QByteArray path = socketPath.toLocal8Bit();
    int channel[2];
    if (::pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(size_t(supplementary.size()), supplementary.data()) != 0 || ::setgid(primary) != 0
            || ::setuid(65534) != 0)
            ::_exit(2);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(3);
        char line[512];
        const ssize_t length = ::read(socket, line, sizeof line);
        if (length > 0)
            (void)!::write(channel[1], line, size_t(length));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray answer;
    char buffer[512];
    ssize_t length;
    while ((length = ::read(channel[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, length);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the client could not connect: status " + QByteArray::number(status);
    return answer;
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
        QCOMPARE(greeting->value(QStringLiteral("errorCode")).toString(), QStringLiteral("not_allowed"));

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

    // A group admits its members, by primary or supplementary group as the kernel records
    // them for the connection; everybody else is refused.
    void groupMembersMayCommand_data()
    {
        QTest::addColumn<uint>("primary");
        QTest::addColumn<QList<gid_t>>("supplementary");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("supplementary member") << 65534u << QList<gid_t>{100, 4242} << true;
        QTest::newRow("primary member") << 4242u << QList<gid_t>{} << true;
        QTest::newRow("non-member") << 65534u << QList<gid_t>{100, 4243} << false;
        QTest::newRow("no groups") << 65534u << QList<gid_t>{} << false;
    }

    void groupMembersMayCommand()
    {
        QFETCH(uint, primary);
        QFETCH(QList<gid_t>, supplementary);
        QFETCH(bool, allowed);
        if (::geteuid() != 0)
            QSKIP("changing to another user's credentials needs root");
        ServiceProcess service;
        const QString error = service.start({}, {}, {QStringLiteral("--allow-group"), QStringLiteral("4242")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The other user must reach the socket; the service's decision is what is tested.
        QVERIFY(QFile::setPermissions(QFileInfo(service.socketPath()).path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                          | QFile::ExeOther));
        const QByteArray greeting = greetingAs(service.socketPath(), gid_t(primary), supplementary);
        QVERIFY2(greeting.contains("\"stage\""), greeting.constData());
        QCOMPARE(greeting.contains("\"denied\""), !allowed);
        QVERIFY(service.log().contains(allowed ? "uid 65534 (allowed)" : "refused a connection of uid 65534"));
    }

    void aGroupMustExist()
    {
        QProcess service;
        service.start(QStringLiteral(VELMORA_TUNNEL_SERVICE_PATH),
                      {QStringLiteral("--socket"), QDir::temp().filePath(QStringLiteral("velmora-never.sock")),
                       QStringLiteral("--allow-group"), QStringLiteral("no-such-group-velmora")});
        QVERIFY(service.waitForFinished(10000));
        QCOMPARE(service.exitCode(), 2);
        QVERIFY(service.readAllStandardError().contains("there is no group 'no-such-group-velmora'"));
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

    // A configuration with hundreds of AllowedIPs is set up in one `ip` run, not one per
    // route (which kept the service from answering anybody for seconds), and every route
    // is there: IPv4 and IPv6, one listed twice, one its own Address already routes.
    void manyRoutesTakeOneIpRun()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        TestNetns netns(QStringLiteral("vt-routes"));
        QVERIFY(netns.isValid());
        ServiceProcess service;
        const QString error = service.start({QStringLiteral("0")}, netns.name(),
                                            {QStringLiteral("--handshake-timeout"), QStringLiteral("30")});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QStringList allowed = {QStringLiteral("10.77.250.0/24"), QStringLiteral("10.78.0.7/32")};
        for (int i = 0; i < 240; ++i)
            allowed << QStringLiteral("10.78.%1.%2/32").arg(i / 100).arg(i % 100);
        for (int i = 1; i <= 10; ++i)
            allowed << QStringLiteral("fd78::%1/128").arg(i);
        const QString config = QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = 10.77.250.2/24\n\n"
                                              "[Peer]\nPublicKey = %2\nAllowedIPs = %3\nEndpoint = 10.77.251.1:51820\n")
                                   .arg(privateKey, peerKey, allowed.join(QStringLiteral(", ")));
        LineClient client;
        QVERIFY(client.connectTo(service.socketPath()));
        client.sendRequest(1, QStringLiteral("start"), startArguments(config));
        const auto reply = client.nextReply();
        QVERIFY(reply);
        QVERIFY2(reply->value(QStringLiteral("ok")).toBool(),
                 qPrintable(reply->value(QStringLiteral("error")).toString()));
        QVERIFY2(client.waitForStage(QStringLiteral("connecting")), service.log().constData());

        // The runs for this tunnel: after the start request (before it, the start-up's own):
        // the address, the link, the choice of a table, and the routes and rules of each family.
        const QByteArray log = service.log();
        const QList<QByteArray> runs = log.mid(log.indexOf("start requested")).split('\n');
        const auto ipRuns = std::count_if(runs.begin(), runs.end(),
                                          [](const QByteArray &line) { return line.startsWith("run: ip "); });
        QVERIFY2(ipRuns <= 5, log.mid(log.indexOf("start requested")).left(3000).constData());
        const QString device = netns.tunnelDevice();
        QVERIFY(!device.isEmpty());
        // The configuration's routes, in the tunnel's own table (the kernel's for the device's
        // address are in the main and local tables).
        const auto routesOn = [&](const QString &family) {
            QStringList routes = netns
                                     .run({QStringLiteral("ip"), family, QStringLiteral("route"),
                                           QStringLiteral("show"), QStringLiteral("table"), QStringLiteral("all"),
                                           QStringLiteral("dev"), device})
                                     .split(u'\n', Qt::SkipEmptyParts);
            routes.removeIf([](const QString &route) { return route.contains(QStringLiteral("proto kernel")); });
            return routes;
        };
        const QStringList v4 = routesOn(QStringLiteral("-4"));
        QCOMPARE(v4.size(), 241);  // the /24 once, and 240 host routes (10.78.0.7 is listed twice)
        QVERIFY(v4.filter(QStringLiteral("10.77.250.0/24")).size() == 1);
        QCOMPARE(routesOn(QStringLiteral("-6")).filter(QStringLiteral("fd78::")).size(), 10);
        client.sendRequest(2, QStringLiteral("stop"));
        QVERIFY(client.waitForStage(QStringLiteral("disconnected")));
    }
};

QTEST_GUILESS_MAIN(TestServiceSecurity)
#include "tst_service_security.moc"
