// The service under hostile load from local users — a hundred refused connections at once
// over and over, allowed connections that never send, a line a byte a second, a flood of
// unread requests, a 100 MB line — while the allowed user brings a real tunnel up and down:
// the allowed user is answered, memory stays bounded, no descriptor leaks, the service lives.
// And among allowed clients: none stalls the others (a silent resolver, a long queue), and
// a change of the switches reaches them all.
#include "hostile_load.h"
#include "line_client.h"
#include "privileges.h"
#include "raw_connection.h"
#include "standin_resolver.h"
#include "tunnel_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
constexpr uid_t nobody = 65534;
// The service's peak resident memory may not pass this, whatever the load.
constexpr qint64 memoryBoundKb = 64 * 1024;
// The longest the allowed user waits for any answer.
constexpr int answerBoundMs = 5000;
}  // namespace

class TestServiceUnderLoad : public QObject
{
    Q_OBJECT
private slots:
    void theAllowedUserIsServedUnderHostileLoad()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-load-c")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-load-p"), QStringLiteral("10.77.200.0/24")));
        VERIFY_NO_ERROR(rig.startService({QString::number(::geteuid())},
                                         {QStringLiteral("--handshake-timeout"), QStringLiteral("20")}));
        ServiceProcess &service = rig.service();
        // Other users reach the socket, as they do the real one.
        QVERIFY(QFile::setPermissions(QFileInfo(service.socketPath()).path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ExeGroup | QFileDevice::ExeOther));
        const int descriptorsBefore = openDescriptors(service.pid());
        QVERIFY(descriptorsBefore > 0);

        HostileLoad load(service.socketPath(), nobody);
        load.start();
        const QString endpoint = rig.peerEndpoint();
        for (int round = 1; round <= 3; ++round) {
            LineClient user;
            QVERIFY2(user.connectTo(service.socketPath()), "the allowed user could not connect");
            const auto greeting = user.next(answerBoundMs);
            QVERIFY2(greeting && greeting->value(QStringLiteral("code")) != QStringLiteral("denied"),
                     "the allowed user got no greeting");
            user.sendRequest(1, QStringLiteral("initialize"),
                             {{QStringLiteral("localizedDescription"), QStringLiteral("velmora_vpn")},
                              {QStringLiteral("win32ServiceName"), QStringLiteral("velmora_vpn")}});
            const auto initialized = user.nextReply(answerBoundMs);
            QVERIFY2(initialized && initialized->value(QStringLiteral("ok")).toBool(), "initialize unanswered");
            user.sendRequest(
                2, QStringLiteral("start"),
                {{QStringLiteral("serverAddress"), endpoint + QStringLiteral("#1")},
                 {QStringLiteral("wgQuickConfig"), rig.peer().clientConfig()},
                 {QStringLiteral("providerBundleIdentifier"), QStringLiteral("com.ostrand.wireguardvpn.WGExtension")}});
            const auto started = user.nextReply(answerBoundMs);
            QVERIFY2(started && started->value(QStringLiteral("ok")).toBool(), "start unanswered");
            // The handshake is the network's pace, not the service's: a re-connect right after a
            // stop may wait out WireGuard's 5 s rekey time-out more than once on a busy machine.
            QVERIFY2(user.waitForStage(QStringLiteral("connected"), 60000), qPrintable(QString::number(round)));
            user.sendRequest(3, QStringLiteral("stop"));
            const auto stopped = user.nextReply(answerBoundMs);
            QVERIFY2(stopped && stopped->value(QStringLiteral("ok")).toBool(), "stop unanswered");
            QVERIFY(user.waitForStage(QStringLiteral("disconnected"), 15000));
        }
        QTRY_VERIFY_WITH_TIMEOUT(load.bigLineSent() && load.floodsDropped() > 0, 30000);
        load.stop();

        QVERIFY2(service.isRunning(), service.log().right(2000).constData());
        const qint64 peak = peakMemoryKb(service.pid());
        QVERIFY2(peak > 0 && peak < residentBoundKb(memoryBoundKb),
                 qPrintable(QStringLiteral("peak memory %1 kB").arg(peak)));
        // No descriptor is left behind; one open before (a client of the start-up, a log
        // file rotating) may be closed by now.
        QTRY_VERIFY2_WITH_TIMEOUT(openDescriptors(service.pid()) <= descriptorsBefore,
                                  qPrintable(QStringLiteral("%1 descriptors open, %2 before")
                                                 .arg(openDescriptors(service.pid()))
                                                 .arg(descriptorsBefore)),
                                  10000);
        QCOMPARE(service.terminate(), 0);
    }

    // Allowed clients among themselves: a start whose server name the resolver never
    // answers, and a thousand and a half requests from one client, leave every other client
    // answered at once; a change of the switches by one reaches the others.
    void oneClientNeitherStallsNorSilentlyOverridesTheOthers()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-fair-c")));
        // A resolver that hears every question and answers none.
        StandinResolver silent;
        VERIFY_NO_ERROR(silent.start(rig.client().name(), QStringLiteral("127.0.0.53"),
                                     QStringLiteral("vpn.silent.test"), QStringLiteral("silent")));
        QVERIFY(rig.client().setResolvConf("nameserver 127.0.0.53\n"));
        VERIFY_NO_ERROR(rig.startService({QString::number(::geteuid())}));
        const QString socket = rig.service().socketPath();

        const QString configuration = QStringLiteral(
            "[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nAddress = 10.77.9.2/32\n\n"
            "[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nAllowedIPs = 10.77.9.0/24\n"
            "Endpoint = vpn.silent.test:51820\n");
        std::vector<std::unique_ptr<LineClient>> starters;
        for (int i = 0; i < 3; ++i) {
            starters.push_back(std::make_unique<LineClient>());
            QVERIFY(starters.back()->connectTo(socket));
            starters.back()->sendRequest(1, QStringLiteral("start"),
                                         {{QStringLiteral("serverAddress"), QStringLiteral("vpn.silent.test#1")},
                                          {QStringLiteral("wgQuickConfig"), configuration},
                                          {QStringLiteral("providerBundleIdentifier"), QStringLiteral("x")}});
        }
        LineClient other;
        QVERIFY(other.connectTo(socket));
        QTRY_VERIFY(silent.questions().contains("asked vpn.silent.test"));
        other.sendRequest(1, QStringLiteral("status"));
        QVERIFY2(other.nextReply(answerBoundMs), "no status while the resolver stays silent");

        // One client queues 1,500 requests, each one a firewall transaction.
        LineClient busy;
        QVERIFY(busy.connectTo(socket));
        QByteArray requests;
        constexpr int queued = 1500;
        for (int id = 1; id <= queued; ++id)
            requests += QStringLiteral("{\"id\":%1,\"method\":\"firewall\",\"arguments\":{\"allowLocalNetwork\":true,"
                                       "\"blockWithoutTunnel\":false}}\n")
                            .arg(id)
                            .toUtf8();
        busy.send(requests);
        other.sendRequest(2, QStringLiteral("status"));
        QVERIFY2(other.nextReply(answerBoundMs), "no status behind another client's queue");
        int answered = 0;
        while (answered < queued) {
            const auto reply = busy.nextReply(60000);
            QVERIFY2(reply && reply->value(QStringLiteral("ok")).toBool(), qPrintable(QString::number(answered)));
            ++answered;
        }

        // A change of the switches is every client's news.
        busy.sendRequest(queued + 1, QStringLiteral("firewall"),
                         {{QStringLiteral("allowLocalNetwork"), false}, {QStringLiteral("blockWithoutTunnel"), false}});
        std::optional<QJsonObject> event;
        while ((event = other.next(answerBoundMs))
               && event->value(QStringLiteral("event")) != QLatin1String("firewall")) {}
        QVERIFY2(event, "the change reached no other client");
        QCOMPARE(event->value(QStringLiteral("allowLocalNetwork")), QJsonValue(false));
        QCOMPARE(event->value(QStringLiteral("blockWithoutTunnel")), QJsonValue(false));
        QVERIFY2(rig.service().isRunning(), rig.service().log().right(2000).constData());
    }

    // A system command that hangs holds up only its tunnel: another client's status is
    // answered at once meanwhile, and the tunnel comes up once the command returns. The
    // stand-in, first on the service's PATH, runs the real one, but once armed its next run
    // waits to be let go: `ip` giving the tunnel its address, `nft` opening its holes.
    void aHangingCommandStallsNoOtherClient_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("ip") << "ip";
        QTest::newRow("nft") << "nft";
    }
    void aHangingCommandStallsNoOtherClient()
    {
        QFETCH(QString, command);
        REQUIRE_TUNNEL_PREREQUISITES();
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-hang-c")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-hang-p"), QStringLiteral("10.77.201.0/24")));
        const QString real = QStandardPaths::findExecutable(command);
        QVERIFY(!real.isEmpty());
        QTemporaryDir standins;
        const QString armed = standins.filePath(QStringLiteral("armed"));
        const QString hanging = standins.filePath(QStringLiteral("hanging"));
        const QString release = standins.filePath(QStringLiteral("release"));
        QFile script(standins.filePath(command));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Let go by the test, or after 8 s: within the service's 10 s limit for a command.
        script.write(QStringLiteral("#!/bin/sh\nif [ -e %1 ] && [ \"$1\" != netns ]; then\n  rm -f %1; touch %2; n=0\n"
                                    "  while [ ! -e %3 ] && [ $n -lt 80 ]; do sleep 0.1; n=$((n+1)); done\nfi\n"
                                    "exec %4 \"$@\"\n")
                         .arg(armed, hanging, release, real)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", standins.path().toUtf8() + ':' + path);
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        VERIFY_NO_ERROR(rig.startService({QString::number(::geteuid())},
                                         {QStringLiteral("--handshake-timeout"), QStringLiteral("20")}));
        QVERIFY(QFile(armed).open(QIODevice::WriteOnly));

        LineClient user;
        QVERIFY(user.connectTo(rig.service().socketPath()));
        user.sendRequest(1, QStringLiteral("start"),
                         {{QStringLiteral("serverAddress"), rig.peerEndpoint() + QStringLiteral("#1")},
                          {QStringLiteral("wgQuickConfig"), rig.peer().clientConfig()},
                          {QStringLiteral("providerBundleIdentifier"), QStringLiteral("x")}});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(hanging), 15000);
        LineClient other;
        QVERIFY(other.connectTo(rig.service().socketPath()));
        QElapsedTimer waited;
        waited.start();
        other.sendRequest(1, QStringLiteral("status"));
        const auto status = other.nextReply(answerBoundMs);
        const qint64 answeredAfterMs = waited.elapsed();
        QFile(release).open(QIODevice::WriteOnly);
        QVERIFY2(status, qPrintable(QStringLiteral("no status while %1 hangs").arg(command)));
        QVERIFY2(answeredAfterMs < 2000, qPrintable(QStringLiteral("status after %1 ms").arg(answeredAfterMs)));
        QCOMPARE(status->value(QStringLiteral("status")).toObject().value(QStringLiteral("stage")).toString(),
                 QStringLiteral("prepare"));
        QVERIFY(user.waitForStage(QStringLiteral("connected"), 60000));
        user.sendRequest(2, QStringLiteral("stop"));
        QVERIFY(user.waitForStage(QStringLiteral("disconnected"), 15000));
        QVERIFY2(rig.service().isRunning(), rig.service().log().right(2000).constData());
    }
};

QTEST_GUILESS_MAIN(TestServiceUnderLoad)
#include "tst_service_under_load.moc"
