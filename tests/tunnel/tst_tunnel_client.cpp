// The program's TunnelClient against the real service process.
#include "call_result.h"
#include "service_process.h"
#include "tunnel_client.h"

#include <QSignalSpy>
#include <QTest>


class TestTunnelClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<TunnelStage>(); }

    void failsClearlyWhenTheServiceIsNotRunning()
    {
        ServiceProcess never; // only for an unused socket path
        TunnelClient client(never.socketPath());
        QTRY_COMPARE(client.stage(), TunnelStage::noConnection);
        const QString error = errorOf(client.initialize(QStringLiteral("velmora_vpn")));
        QVERIFY2(error.startsWith(QStringLiteral("initialize: the tunnel service is not running")), qPrintable(error));
        QVERIFY(error.contains(never.socketPath()));
    }

    void repliesCompleteCallsOrThrow()
    {
        ServiceProcess service;
        QVERIFY(service.start({QStringLiteral("0")}).isEmpty());
        TunnelClient client(service.socketPath());
        QCOMPARE(errorOf(client.initialize(QStringLiteral("velmora_vpn"))), QString());
        const QString startError = errorOf(client.start(QStringLiteral("192.0.2.7:443#3"), QStringLiteral("Endpoint = 192.0.2.7:443")));
        QVERIFY2(startError.startsWith(QStringLiteral("start: invalid WireGuard configuration: line 1: key outside of a section")),
                 qPrintable(startError));
        QCOMPARE(errorOf(client.stop()), QString());
        QCOMPARE(client.stage(), TunnelStage::disconnected);
    }

    void refusedUserGetsPermissionErrors()
    {
        ServiceProcess service;
        QVERIFY(service.start({QStringLiteral("65534")}).isEmpty());
        TunnelClient client(service.socketPath());
        const QString error = errorOf(client.stop());
        QVERIFY2(error.startsWith(QStringLiteral("stop: permission denied")), qPrintable(error));
        QCOMPARE(client.stage(), TunnelStage::disconnected); // "denied" is shown as disconnected
    }

    void reconnectsWhenTheServiceReturns()
    {
        ServiceProcess service;
        QVERIFY(service.start({QStringLiteral("0")}).isEmpty());
        TunnelClient client(service.socketPath());
        QSignalSpy stages(&client, &TunnelClient::stageChanged);
        QCOMPARE(errorOf(client.initialize(QStringLiteral("velmora_vpn"))), QString());

        QCOMPARE(service.terminate(), 0);
        QTRY_COMPARE(client.stage(), TunnelStage::noConnection);
        QVERIFY(stages.contains(QVariantList{QVariant::fromValue(TunnelStage::exiting)}));
        const QString error = errorOf(client.stop());
        QVERIFY2(error.contains(QStringLiteral("not running")), qPrintable(error));

        QVERIFY(service.start({QStringLiteral("0")}).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(client.stage(), TunnelStage::disconnected, 15000);
        QCOMPARE(errorOf(client.stop()), QString());
    }
};

QTEST_GUILESS_MAIN(TestTunnelClient)
#include "tst_tunnel_client.moc"
