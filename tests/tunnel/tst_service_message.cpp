/*
 * Checks the tunnel service's line protocol from both ends: rows built with writer functions such
 * as okReply, errorEvent and stageEvent must survive ServiceMessage::read, while hand-written JSON
 * covers input those writers would not produce. Each test is a pair, a _data function that fills a
 * table and a function of the same name that Qt Test runs once per row. The status test goes one
 * step further and passes the reply's status object on to TunnelFigures::fromStatus. No state is
 * shared between tests, so they can run in any order.
 */
#include "protocol.h"
#include "tunnel/service_message.h"
#include "tunnel/tunnel_figures.h"

#include <QJsonDocument>
#include <QtTest>

// The table of errorCodesRead has a column of this type, and Qt Test stores and fetches column
// values through the meta-type system.
Q_DECLARE_METATYPE(TunnelProtocol::ErrorCode)

// How the program reads the tunnel service's lines: what the service writes reads back as
// it was meant, and a reply reads as success only when it says "ok": true.
class TstServiceMessage : public QObject
{
    Q_OBJECT

private slots:
    // Values in a row must follow the order and types of the addColumn calls, and linesRead
    // fetches them by the same names. Rows of kind ignored also pin the other fields to their
    // neutral values: id 0, ok false and an empty text.
    void linesRead_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<ServiceMessage::Kind>("kind");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");

        using Kind = ServiceMessage::Kind;
        // Must match the reader's fallback text word for word, since linesRead compares the whole
        // string.
        const QString noReason = QStringLiteral("the tunnel service gave no reason");
        QTest::newRow("ok reply") << okReply(7) << Kind::reply << 7 << true << QString();
        QTest::newRow("refusal") << errorReply(8, "invalid WireGuard configuration") << Kind::reply << 8 << false
                                 << "invalid WireGuard configuration";
        QTest::newRow("refusal without a reason") << QByteArray(R"({"id":3})") << Kind::reply << 3 << false << noReason;
        QTest::newRow("refusal with an empty reason is no success")
            << QByteArray(R"({"id":3,"error":""})") << Kind::reply << 3 << false << noReason;
        // The string "yes" is not the JSON value true, so this still counts as a refusal, and with
        // no "error" member the fallback text applies.
        QTest::newRow("ok that is not true")
            << QByteArray(R"({"id":4,"ok":"yes"})") << Kind::reply << 4 << false << noReason;
        QTest::newRow("error event") << errorEvent("wireguard-go exited") << Kind::error << 0 << false
                                     << "wireguard-go exited";
        // Cut down to an integer, 0.5 would become 0; the row demands that the whole line is
        // dropped instead.
        QTest::newRow("id with a fraction")
            << QByteArray(R"({"id":0.5,"ok":true})") << Kind::ignored << 0 << false << QString();
        // 4294967297 is 2^32 + 1, so keeping only the low 32 bits would give 1 and the line could
        // pass for the answer to request 1.
        QTest::newRow("id beyond int") << QByteArray(R"({"id":4294967297,"ok":true})") << Kind::ignored << 0 << false
                                       << QString();
        QTest::newRow("id as text") << QByteArray(R"({"id":"1","ok":true})") << Kind::ignored << 0 << false
                                    << QString();
        QTest::newRow("not JSON") << QByteArray("stage connected") << Kind::ignored << 0 << false << QString();
        // The element inside would be a valid reply by itself; the row fails if the reader unwraps
        // the array.
        QTest::newRow("array") << QByteArray(R"([{"id":1,"ok":true}])") << Kind::ignored << 0 << false << QString();
    }

    // The kind of failure the service names reads back as it was meant; a name this program
    // does not know (a newer service's) or none (an older one's) is the generic failure.
    void errorCodesRead_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<TunnelProtocol::ErrorCode>("code");
        using Code = TunnelProtocol::ErrorCode;
        QTest::newRow("a refused configuration")
            << errorReply(8, "invalid WireGuard configuration", Code::invalidConfiguration)
            << Code::invalidConfiguration;
        QTest::newRow("a failed bring-up")
            << errorEvent("cannot start wireguard-go", Code::wireguardMissing) << Code::wireguardMissing;
        QTest::newRow("a refused user") << refusalEvent() << Code::notAllowed;
        QTest::newRow("a code this program does not know")
            << QByteArray(R"({"id":5,"error":"x","errorCode":"quota_exceeded"})") << Code::failed;
        QTest::newRow("an older service's refusal") << QByteArray(R"({"id":5,"error":"x"})") << Code::failed;
    }
    // Compares the code alone; kind, id and text are the business of linesRead.
    void errorCodesRead()
    {
        QFETCH(QByteArray, line);
        QFETCH(TunnelProtocol::ErrorCode, code);
        QCOMPARE(ServiceMessage::read(line).errorCode, code);
    }

    // The service's word that the leak-protection switches changed; anything malformed is ignored.
    void firewallEventsRead_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("allowLocalNetwork");
        QTest::addColumn<bool>("blockWithoutTunnel");
        // The two switches differ in this row and the next, so a writer or reader that mixed them
        // up would fail; equal values would hide the swap.
        QTest::newRow("the service's event") << firewallEvent(false, true) << true << false << true;
        QTest::newRow("the other way round") << firewallEvent(true, false) << true << true << false;
        // With "read" false the last two columns are only fillers, because the test returns before
        // looking at them.
        QTest::newRow("a member missing")
            << QByteArray(R"({"event":"firewall","allowLocalNetwork":true})") << false << true << false;
        QTest::newRow("a member not true or false")
            << QByteArray(R"({"event":"firewall","allowLocalNetwork":"no","blockWithoutTunnel":false})") << false
            << true << false;
    }

    void firewallEventsRead()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, read);
        QFETCH(bool, allowLocalNetwork);
        QFETCH(bool, blockWithoutTunnel);
        const ServiceMessage message = ServiceMessage::read(line);
        QCOMPARE(message.kind, read ? ServiceMessage::Kind::firewall : ServiceMessage::Kind::ignored);
        if (!read)
            return;
        QCOMPARE(message.allowLocalNetwork, allowLocalNetwork);
        QCOMPARE(message.blockWithoutTunnel, blockWithoutTunnel);
    }

    void linesRead()
    {
        QFETCH(QByteArray, line);
        QFETCH(ServiceMessage::Kind, kind);
        QFETCH(int, id);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        // Strips whitespace at both ends before reading; the other tests hand their line over
        // unchanged.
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
        // Walking the meta-enum gives a newly added stage its own row without an edit here, and
        // that row expects the stage to read back as itself.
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

    // The figures of a "status" reply, as the service writes it, read back; anything not a
    // plain count leaves them unknown rather than showing a made-up number.
    void statusFiguresRead_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<qint64>("handshakeAge");  // -1: none
        // Completes a connected status: passing "rxBytes":5120 yields
        // {"stage":"connected","upMs":61234,"txBytes":4096,"rxBytes":5120}. The fixed part ends in
        // a comma, so an empty rest would not be valid JSON. statusFiguresRead repeats 61234 and
        // 4096, so change them in both places.
        const auto connected = [](const char *rest) {
            return QByteArray(R"({"stage":"connected","upMs":61234,"txBytes":4096,)") + rest + '}';
        };
        QTest::newRow("connected") << connected(R"("rxBytes":5120,"handshakeAgeSec":12)") << true << qint64(5120)
                                   << qint64(12);
        QTest::newRow("no handshake yet") << connected(R"("rxBytes":5120)") << true << qint64(5120) << qint64(-1);
        // 6000000000 is above 2^32 (4294967296), so a 32-bit counter would fail here. The age of 0
        // is a real handshake age and must stay distinct from having none.
        QTest::newRow("beyond 32 bits") << connected(R"("rxBytes":6000000000,"handshakeAgeSec":0)") << true
                                        << qint64(6000000000) << qint64(0);
        // A bad age costs only the age: the figures stay known and rxBytes is still 1. A bad
        // counter, as in the rows below, makes all the figures unknown.
        QTest::newRow("negative handshake age is none")
            << connected(R"("rxBytes":1,"handshakeAgeSec":-5)") << true << qint64(1) << qint64(-1);
        // The counters here are well formed; the stage alone makes the figures unknown.
        QTest::newRow("not connected") << QByteArray(R"({"stage":"connecting","upMs":1,"rxBytes":1,"txBytes":1})")
                                       << false << qint64(0) << qint64(-1);
        QTest::newRow("counter missing") << QByteArray(R"({"stage":"connected","upMs":1,"txBytes":1})") << false
                                         << qint64(0) << qint64(-1);
        QTest::newRow("negative counter") << connected(R"("rxBytes":-1)") << false << qint64(0) << qint64(-1);
        QTest::newRow("fraction") << connected(R"("rxBytes":1.5)") << false << qint64(0) << qint64(-1);
        // As a double 1e300 has no fraction, so a check for whole numbers would let it through,
        // yet it is far beyond 2^53 and does not fit a qint64.
        QTest::newRow("past exact counting") << connected(R"("rxBytes":1e300)") << false << qint64(0) << qint64(-1);
        QTest::newRow("count as text") << connected(R"("rxBytes":"5120")") << false << qint64(0) << qint64(-1);
    }

    void statusFiguresRead()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, known);
        QFETCH(qint64, rx);
        QFETCH(qint64, handshakeAge);
        // The status text is parsed to an object, wrapped in a reply with id 9 and read back, so
        // the figures come from what survived the whole trip rather than from the row's text.
        const ServiceMessage message = ServiceMessage::read(statusReply(9, QJsonDocument::fromJson(status).object()));
        QCOMPARE(message.kind, ServiceMessage::Kind::reply);
        QVERIFY(message.ok);
        const TunnelFigures figures = TunnelFigures::fromStatus(message.status);
        QCOMPARE(figures.known, known);
        QCOMPARE(figures.rxBytes, rx);
        QCOMPARE(figures.handshakeAgeSec.value_or(-1), handshakeAge);
        // These two values come from the connected helper, which builds every row marked as known;
        // rows with unknown figures leave them unchecked.
        if (known) {
            QCOMPARE(figures.upMs, qint64(61234));
            QCOMPARE(figures.txBytes, qint64(4096));
        }
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TstServiceMessage)
#include "tst_service_message.moc"
