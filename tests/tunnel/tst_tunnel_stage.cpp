#include "tunnel_stage.h"

#include <QTest>

class TestTunnelStage : public QObject
{
    Q_OBJECT
private slots:
    void mapsCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<TunnelStage>("stage");
        QTest::newRow("connected") << "connected" << TunnelStage::connected;
        QTest::newRow("connecting") << "connecting" << TunnelStage::connecting;
        QTest::newRow("disconnecting") << "disconnecting" << TunnelStage::disconnecting;
        QTest::newRow("disconnected") << "disconnected" << TunnelStage::disconnected;
        QTest::newRow("wait_connection") << "wait_connection" << TunnelStage::waitingConnection;
        QTest::newRow("authenticating") << "authenticating" << TunnelStage::authenticating;
        QTest::newRow("reconnect") << "reconnect" << TunnelStage::reconnect;
        QTest::newRow("no_connection") << "no_connection" << TunnelStage::noConnection;
        QTest::newRow("prepare") << "prepare" << TunnelStage::preparing;
        QTest::newRow("exiting") << "exiting" << TunnelStage::exiting;
        // "denied" is never delivered as such.
        QTest::newRow("denied") << "denied" << TunnelStage::disconnected;
        QTest::newRow("unknown") << "teleporting" << TunnelStage::noConnection;
        QTest::newRow("empty") << "" << TunnelStage::noConnection;
        QTest::newRow("case matters") << "Connected" << TunnelStage::noConnection;
        QTest::newRow("value name is not a code") << "preparing" << TunnelStage::noConnection;
    }
    void mapsCodes()
    {
        QFETCH(QString, code);
        QTEST(tunnelStageFromCode(code), "stage");
    }

    void everyStageHasItsOwnCode()
    {
        QSet<QString> codes;
        for (const auto &[stage, code] : kTunnelStageCodes) {
            QCOMPARE(tunnelStageCode(stage), QString::fromLatin1(code));
            codes.insert(QString::fromLatin1(code));
        }
        QCOMPARE(codes.size(), 11);
    }
};

QTEST_GUILESS_MAIN(TestTunnelStage)
#include "tst_tunnel_stage.moc"
