#include "protocol.h"
#include "service_message.h"

#include <QtTest>

// How the program reads the tunnel service's lines: what the service writes reads back as
// it was meant, and a reply reads as success only when it says "ok": true.
class TstServiceMessage : public QObject
{
    Q_OBJECT

private slots:
    void linesRead_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<ServiceMessage::Kind>("kind");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");

        using Kind = ServiceMessage::Kind;
        const QString noReason = QStringLiteral("the tunnel service gave no reason");
        QTest::newRow("ok reply") << okReply(7) << Kind::reply << 7 << true << QString();
        QTest::newRow("refusal") << errorReply(8, "invalid WireGuard configuration") << Kind::reply << 8 << false
                                 << "invalid WireGuard configuration";
        QTest::newRow("refusal without a reason") << QByteArray(R"({"id":3})") << Kind::reply << 3 << false << noReason;
        QTest::newRow("refusal with an empty reason is no success")
            << QByteArray(R"({"id":3,"error":""})") << Kind::reply << 3 << false << noReason;
        QTest::newRow("ok that is not true")
            << QByteArray(R"({"id":4,"ok":"yes"})") << Kind::reply << 4 << false << noReason;
        QTest::newRow("error event") << errorEvent("wireguard-go exited") << Kind::error << 0 << false
                                     << "wireguard-go exited";
        QTest::newRow("id with a fraction")
            << QByteArray(R"({"id":0.5,"ok":true})") << Kind::ignored << 0 << false << QString();
        QTest::newRow("id beyond int") << QByteArray(R"({"id":4294967297,"ok":true})") << Kind::ignored << 0 << false
                                       << QString();
        QTest::newRow("id as text") << QByteArray(R"({"id":"1","ok":true})") << Kind::ignored << 0 << false
                                    << QString();
        QTest::newRow("not JSON") << QByteArray("stage connected") << Kind::ignored << 0 << false << QString();
        QTest::newRow("array") << QByteArray(R"([{"id":1,"ok":true}])") << Kind::ignored << 0 << false << QString();
    }

    void linesRead()
    {
        QFETCH(QByteArray, line);
        QFETCH(ServiceMessage::Kind, kind);
        QFETCH(int, id);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        const ServiceMessage message = ServiceMessage::read(line.trimmed());
        QCOMPARE(message.kind, kind);
        QCOMPARE(message.id, id);
        QCOMPARE(message.ok, ok);
        QCOMPARE(message.text, text);
    }

    void everyStageReadsBack_data()
    {
        QTest::addColumn<TunnelStage>("stage");
        QTest::addColumn<TunnelStage>("read");
        const QMetaEnum stages = QMetaEnum::fromType<TunnelStage>();
        for (int i = 0; i < stages.keyCount(); ++i) {
            const auto stage = TunnelStage(stages.value(i));
            // "denied" is the service's word for a client it will not serve: nothing runs.
            QTest::newRow(stages.key(i)) << stage << (stage == TunnelStage::denied ? TunnelStage::disconnected : stage);
        }
    }

    void everyStageReadsBack()
    {
        QFETCH(TunnelStage, stage);
        QFETCH(TunnelStage, read);
        const ServiceMessage message = ServiceMessage::read(stageEvent(stage));
        QCOMPARE(message.kind, ServiceMessage::Kind::stage);
        QCOMPARE(message.stage, read);
    }
};

QTEST_GUILESS_MAIN(TstServiceMessage)
#include "tst_service_message.moc"
