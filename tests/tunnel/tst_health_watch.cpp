// When the service provokes a handshake, calls a tunnel lost and sees it recover, from the
// device's counters sampled once a second on a clock the test moves.
#include "health_watch.h"
#include "uapi_client.h"

#include <QtTest>

namespace {
// One sample per second; per second what happened on the device: 'b' both counters grew,
// 'r' received only, 't' sent only, '.' neither, 'h' the peer answered a handshake (and
// data came back), 'n' the network changed just before the sample.
// Returns what the watch asked for, as "<second><letter>" words: P provoke, K keepalive
// restored, L lost, R recovered.
QString eventsOf(const QString &seconds)
{
    HealthWatch watch;
    HealthWatch::Sample sample;
    sample.nowSec = 1'800'000'000;
    sample.lastHandshakeSec = sample.nowSec;  // connected: the first handshake has just happened
    QStringList events;
    for (int second = 0; second < seconds.size(); ++second) {
        const QChar what = seconds.at(second);
        if (what == u'b' || what == u'r' || what == u'h')
            sample.rxBytes += 148;
        if (what == u'b' || what == u't')
            sample.txBytes += 148;
        if (what == u'h')
            sample.lastHandshakeSec = sample.nowSec;
        if (what == u'n')
            watch.checkSoon();
        const HealthWatch::Step step = watch.add(sample);
        if (step.provokeHandshake) {
            events << QString::number(second) + u'P';
            sample.lastHandshakeSec = 0;  // the peers start afresh
        }
        if (step.restoreKeepalive)
            events << QString::number(second) + u'K';
        if (step.becameLost)
            events << QString::number(second) + u'L';
        if (step.recovered)
            events << QString::number(second) + u'R';
        sample.atMs += 1000;
        sample.nowSec += 1;
    }
    return events.join(u' ');
}
}  // namespace

class TestHealthWatch : public QObject
{
    Q_OBJECT

private slots:
    void decidesFromTheCounters_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("events");

        const QString unanswered = QStringLiteral("b") + QString(20, u't');
        QTest::newRow("an idle tunnel is left alone") << QStringLiteral("b") + QString(300, u'.') << QString();
        QTest::newRow("answered traffic is left alone") << QString(60, u'b') << QString();
        QTest::newRow("sends unanswered for 5 s: provoked; the answer ends it") << QStringLiteral("b")
                + QString(6, u't') + QStringLiteral("h") + QString(3, u'b') << QStringLiteral("5P 7K");
        QTest::newRow("no answer within the bound: lost, once")
            << unanswered + QString(10, u't') << QStringLiteral("5P 16L");
        QTest::newRow("a lost tunnel that answers again has recovered")
            << unanswered + QStringLiteral("h") + QString(10, u'b') << QStringLiteral("5P 16L 21K 21R");
        QTest::newRow("a network change provokes at once, however healthy")
            << QStringLiteral("bbnhb") << QStringLiteral("2P 3K");
        QTest::newRow("a network change while lost provokes again")
            << unanswered + QStringLiteral("n") + QString(3, u't') << QStringLiteral("5P 16L 21P");
        QTest::newRow("an answer resets the judgement: unanswered again means provoked again") << QStringLiteral("b")
                + QString(6, u't') + QStringLiteral("h") + QString(7, u't') << QStringLiteral("5P 7K 13P");
    }
    void decidesFromTheCounters()
    {
        QFETCH(QString, seconds);
        QFETCH(QString, events);
        QCOMPARE(eventsOf(seconds), events);
    }

    // The request that provokes: every peer with an endpoint is removed and added again as
    // the configuration has it, with the keepalive that sends its first packet at once.
    void theProvokingRequestStartsEveryReachablePeerAfresh()
    {
        WgQuickConfig config;
        WgPeer reachable;
        reachable.publicKey = QByteArray(32, '\x01');
        reachable.endpointHost = QStringLiteral("192.0.2.1");
        reachable.endpointPort = 51820;
        reachable.allowedIps = {IpPrefix{QHostAddress(QStringLiteral("0.0.0.0")), 0}};
        WgPeer answering;  // no endpoint: it can only be contacted
        answering.publicKey = QByteArray(32, '\x02');
        config.peers = {reachable, answering};
        const QByteArray request = UapiClient::buildProvokeRequest(config,
                                                                   {QStringLiteral("192.0.2.1:51820"), QString()});
        const QByteArray first = QByteArray(32, '\x01').toHex();
        QCOMPARE(request,
                 "set=1\npublic_key=" + first + "\nremove=true\npublic_key=" + first
                     + "\nendpoint=192.0.2.1:51820\npersistent_keepalive_interval=1\n"
                       "replace_allowed_ips=true\nallowed_ip=0.0.0.0/0\n\n");
    }
};

QTEST_GUILESS_MAIN(TestHealthWatch)
#include "tst_health_watch.moc"
