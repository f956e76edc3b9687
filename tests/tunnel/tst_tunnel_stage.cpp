/*
 * Checks the tie between TunnelStage and the text codes that stand for it. A hand-written table
 * pins the lookup from code to stage, along with the fallback for codes it does not know. A loop
 * over the enumeration then sends each stage through stageEvent and JSON and reads it back with
 * tunnelStageFromCode. The one stage that does not come back as itself is denied, which is read as
 * disconnected.
 */
#include "protocol.h"
#include "tunnel_stage.h"

#include <QJsonDocument>
#include <QMetaEnum>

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
        // A code with no match, an empty one included, falls back to noConnection. The match is
        // exact, so the enumerator name "preparing" fails where the code "prepare" works.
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

    // Every stage the enumeration has, not only those the table lists: the service's stage
    // event carries a code of its own that the program reads back as the same stage.
    void everyStageRoundTripsThroughTheWire()
    {
        const QMetaEnum stages = QMetaEnum::fromType<TunnelStage>();
        QSet<QString> codes;
        for (int i = 0; i < stages.keyCount(); ++i) {
            const auto stage = TunnelStage(stages.value(i));
            // Broken JSON would give an empty object here, so the comparisons below would fail
            // rather than crash.
            const QJsonObject event = QJsonDocument::fromJson(stageEvent(stage)).object();
            QCOMPARE(event.value("event").toString(), QStringLiteral("stage"));
            const QString code = event.value("code").toString();
            QVERIFY2(!code.isEmpty(), stages.key(i));
            codes.insert(code);
            const TunnelStage shown = stage == TunnelStage::denied ? TunnelStage::disconnected : stage;
            QCOMPARE(tunnelStageFromCode(code), shown);
        }
        // The set catches what the loop cannot: were denied sent with the code of disconnected,
        // the lookup above would still pass.
        QCOMPARE(codes.size(), stages.keyCount());
    }
};

QTEST_GUILESS_MAIN(TestTunnelStage)
#include "tst_tunnel_stage.moc"
