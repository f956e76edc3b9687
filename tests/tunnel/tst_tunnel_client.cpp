// The program's TunnelClient against the real service process.
#include "call_result.h"
#include "platform/linux/tunnel_client.h"
#include "service_process.h"

#include <QSignalSpy>
#include <QTest>
#include <unistd.h>
#include <vector>

// Runs TunnelClient calls over a socket to a separately started service process and checks two
// things: the error text a caller gets back and the stage the client reports. A test builds its
// own ServiceProcess first and then a client on that object's socket path, so no state passes
// between tests and the client is destroyed before the service. Calls are awaited through errorOf,
// where an empty string means success. Stage changes that no call waits for are polled with the
// QTRY macros, which keep the event loop running.
class TestTunnelClient : public QObject
{
    Q_OBJECT
private slots:
    // QSignalSpy stores signal arguments as QVariant, so the stage type has to be known to the
    // meta-type system before a test spies on stageChanged.
    void initTestCase() { qRegisterMetaType<TunnelStage>(); }

    void failsClearlyWhenTheServiceIsNotRunning()
    {
        ServiceProcess never;  // only for an unused socket path
        TunnelClient client(never.socketPath(), ::geteuid());
        // No call has been made yet: the client finds out by itself that nobody listens, and the
        // macro allows it up to five seconds.
        QTRY_COMPARE(client.stage(), TunnelStage::noConnection);
        const QString error = errorOf(client.initialize(QStringLiteral("velmora_vpn")));
        QVERIFY2(error.startsWith(QStringLiteral("initialize: the tunnel service is not running")), qPrintable(error));
        QVERIFY(error.contains(never.socketPath()));
    }

    void repliesCompleteCallsOrThrow()
    {
        ServiceProcess service;
        // start returns an error text, so empty means the service is up.
        QVERIFY(service.start({QStringLiteral("0")}).isEmpty());
        TunnelClient client(service.socketPath(), ::geteuid());
        QCOMPARE(errorOf(client.initialize(QStringLiteral("velmora_vpn"))), QString());
        const QString startError = errorOf(
            client.start(QStringLiteral("192.0.2.7:443#3"), QStringLiteral("Endpoint = 192.0.2.7:443")));
        QVERIFY2(startError.startsWith(
                     QStringLiteral("start: invalid WireGuard configuration: line 1: key outside of a section")),
                 qPrintable(startError));
        QCOMPARE(errorOf(client.stop()), QString());
        // Compared without waiting: the stage must already be right once the call has returned.
        QCOMPARE(client.stage(), TunnelStage::disconnected);
    }

    // Several calls in flight at once (a double click on connect): replies that arrive
    // together settle each call once, and every caller gets its own answer.
    void concurrentCallsEachSettle()
    {
        ServiceProcess service;
        QVERIFY(service.start({QStringLiteral("0")}).isEmpty());
        TunnelClient client(service.socketPath(), ::geteuid());
        QCOMPARE(errorOf(client.initialize(QStringLiteral("velmora_vpn"))), QString());
        for (int round = 0; round < 20; ++round) {
            // QCoro tasks begin running when created, so all four calls are under way before the
            // first waitFor below.
            std::vector<QCoro::Task<QString>> calls;
            calls.push_back(errorTextOf(client.stop()));
            calls.push_back(errorTextOf(client.initialize(QStringLiteral("velmora_vpn"))));
            calls.push_back(errorTextOf(client.start(QStringLiteral("peer#1"), QStringLiteral("not a configuration"))));
            calls.push_back(errorTextOf(client.stop()));
            QStringList errors;
            // Awaited in the order of the calls, so an index in errors matches its call. Only
            // index 2 may hold an error; if its answer went to a neighbour, the checks below would
            // fail.
            for (auto &call : calls)
                errors << QCoro::waitFor(std::move(call));
            QCOMPARE(errors.size(), 4);
            QCOMPARE(errors.at(0), QString());
            QCOMPARE(errors.at(1), QString());
            QVERIFY2(errors.at(2).startsWith(QStringLiteral("start: invalid WireGuard configuration")),
                     qPrintable(errors.at(2)));
            QCOMPARE(errors.at(3), QString());
        }
    }

    void refusedUserGetsPermissionErrors()
    {
        ServiceProcess service;
        QVERIFY(service.start({QStringLiteral("65534")}).isEmpty());
        TunnelClient client(service.socketPath(), ::geteuid());
        const QString error = errorOf(client.stop());
        QVERIFY2(error.startsWith(QStringLiteral("stop: permission denied")), qPrintable(error));
        QCOMPARE(client.stage(), TunnelStage::disconnected);  // "denied" is shown as disconnected
    }

    // The configuration carries the private key: a listener that does not run as the
    // service's uid (a wrong socket path, an impostor) is dropped before anything is sent.
    void talksOnlyToAListenerOfTheServicesUid_data()
    {
        QTest::addColumn<bool>("sameUid");
        QTest::newRow("the service's uid") << true;
        QTest::newRow("another uid") << false;
    }

    void talksOnlyToAListenerOfTheServicesUid()
    {
        QFETCH(bool, sameUid);
        ServiceProcess service;
        QVERIFY(service.start({QString::number(::geteuid())}).isEmpty());
        // The service runs under the test's own uid, so the second row expects one it cannot have:
        // run as uid 1000, the client is told to expect 5242.
        const uid_t expected = sameUid ? ::geteuid() : ::geteuid() + 4242;
        TunnelClient client(service.socketPath(), expected);
        const QString error = errorOf(client.initialize(QStringLiteral("velmora_vpn")));
        if (sameUid) {
            QCOMPARE(error, QString());
            QVERIFY(service.log().contains("initialized for tunnel velmora_vpn"));
            return;
        }
        QVERIFY2(error.startsWith(QStringLiteral("initialize: the process listening at %1 is not the tunnel service: "
                                                 "it runs as uid %2, not %3")
                                      .arg(service.socketPath())
                                      .arg(::geteuid())
                                      .arg(expected)),
                 qPrintable(error));
        // A later call is refused too, even with a configuration that holds a key.
        const QString startError = errorOf(
            client.start(QStringLiteral("192.0.2.7:443#3"), QStringLiteral("[Interface]\nPrivateKey = x")));
        QVERIFY2(startError.contains(QStringLiteral("is not the tunnel service")), qPrintable(startError));
        // The matching row finds this text in the log after the same call, so its absence here
        // shows that initialize never arrived.
        QVERIFY(!service.log().contains("initialized for tunnel"));
    }

    void reconnectsWhenTheServiceReturns()
    {
        ServiceProcess service;
        QVERIFY(service.start({QStringLiteral("0")}).isEmpty());
        TunnelClient client(service.socketPath(), ::geteuid());
        QSignalSpy stages(&client, &TunnelClient::stageChanged);
        QCOMPARE(errorOf(client.initialize(QStringLiteral("velmora_vpn"))), QString());

        QCOMPARE(service.terminate(), 0);
        QTRY_COMPARE(client.stage(), TunnelStage::noConnection);
        // exiting is passed through on the way to noConnection, so polling the stage could miss
        // it; the spy keeps it.
        QVERIFY(stages.contains(QVariantList{QVariant::fromValue(TunnelStage::exiting)}));
        const QString error = errorOf(client.stop());
        QVERIFY2(error.contains(QStringLiteral("not running")), qPrintable(error));

        QVERIFY(service.start({QStringLiteral("0")}).isEmpty());
        // No call is made before this wait, so the client must reconnect unprompted.
        QTRY_COMPARE_WITH_TIMEOUT(client.stage(), TunnelStage::disconnected, 15000);
        QCOMPARE(errorOf(client.stop()), QString());
    }
};

QTEST_GUILESS_MAIN(TestTunnelClient)
#include "tst_tunnel_client.moc"
