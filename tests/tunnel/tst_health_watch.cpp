// When the service provokes a handshake, calls a tunnel lost and sees it recover, from the
// device's counters sampled as often as the watch asks, on a clock the test moves.
#include "health_watch.h"
#include "uapi_client.h"

#include <QtTest>

namespace {
constexpr qint64 tickMs = 250;
// WireGuard sends an unanswered handshake again after 5 s.
constexpr int retryTicks = 5000 / tickMs;

struct Watched {
    QString events;  // "<ms><letter>": P provoke, K keepalive restored, L lost, R recovered
    int samples = 0;
};

// The device's life in quarter seconds, one letter each. The server can be reached:
// 'd' data both ways, 'o' data out and none back (a one-way stream), 'k' a keepalive out,
// '.' nothing, 'n' nothing, and the network changed; it cannot: 't' data out, '_' nothing.
// A provoked handshake goes out in the quarter after it and is answered there if the server
// can be reached; if not, WireGuard sends it again 5 s later. The watch reads the counters
// whenever it asked to (and at once after a network change).
Watched watch(const QString &quarters)
{
    HealthWatch watch;
    HealthWatch::Sample sample;
    const qint64 startSec = 1'800'000'000;
    sample.nowSec = startSec;
    sample.lastHandshakeSec = sample.nowSec;  // connected: the first handshake has just happened
    Watched watched;
    QStringList events;
    qint64 nextSampleAtMs = 0;
    int handshakeGoesAt = -1;  // the quarter a provoked handshake is sent in (-1: none)
    for (int quarter = 0; quarter < quarters.size(); ++quarter) {
        const QChar what = quarters.at(quarter);
        const bool reachable = what != u't' && what != u'_';
        sample.atMs = quarter * tickMs;
        sample.nowSec = startSec + sample.atMs / 1000;
        if (what == u'd' || what == u'o' || what == u't')
            sample.txBytes += 84;
        if (what == u'd')
            sample.rxBytes += 84;
        if (what == u'k')
            sample.txBytes += 32;
        if (handshakeGoesAt == quarter) {
            sample.txBytes += 148;
            if (reachable) {
                sample.rxBytes += 92;
                sample.lastHandshakeSec = sample.nowSec;
                handshakeGoesAt = -1;
            } else {
                handshakeGoesAt = quarter + retryTicks;
            }
        }
        if (what == u'n')
            watch.checkSoon();
        if (sample.atMs < nextSampleAtMs && what != u'n')
            continue;
        ++watched.samples;
        const HealthWatch::Step step = watch.add(sample);
        nextSampleAtMs = sample.atMs + watch.nextSampleInMs();
        const QString at = QString::number(sample.atMs);
        if (step.provokeHandshake) {
            events << at + u'P';
            sample.lastHandshakeSec = 0;  // the peers start afresh
            handshakeGoesAt = quarter + 1;
        }
        if (step.restoreKeepalive)
            events << at + u'K';
        if (step.becameLost)
            events << at + u'L';
        if (step.recovered)
            events << at + u'R';
    }
    watched.events = events.join(u' ');
    return watched;
}

QString times(int count, const QString &quarters)
{
    return quarters.repeated(count);
}
}  // namespace

class TestHealthWatch : public QObject
{
    Q_OBJECT

private slots:
    void decidesFromTheCounters_data()
    {
        QTest::addColumn<QString>("quarters");
        QTest::addColumn<QString>("events");

        // Two seconds of traffic both ways, then the server goes silent at 2000 ms.
        const QString flowing = times(8, "d");
        QTest::newRow("an idle tunnel is left alone") << "d" + times(1200, ".") << QString();
        QTest::newRow("keepalives alone are left alone: a healthy server answers none")
            << "d" + times(6, "k" + times(99, ".")) << QString();
        QTest::newRow("answered traffic is left alone") << times(240, "d") << QString();
        QTest::newRow("silent with traffic flowing: asked twice, lost 2 s after the silence began")
            << flowing + times(20, "t") << "2500P 3250P 4000L";
        QTest::newRow("a 1 s outage eats the first question: the second is answered, nothing lost")
            << flowing + times(4, "t") + times(8, "d") << "2500P 3250P 3500K";
        QTest::newRow("a 1.5 s outage: still answered")
            << flowing + times(6, "t") + times(8, "d") << "2500P 3250P 3500K";
        QTest::newRow("idle, then the first packet is not answered: lost 2 s after it was seen")
            << flowing + times(40, ".") + times(8, "_") + times(20, "t") << "14500P 15250P 16000L";
        QTest::newRow("a lost tunnel whose server answers again has recovered")
            << flowing + times(20, "t") + times(40, "d") << "2500P 3250P 4000L 8500K 8500R";
        QTest::newRow("a one-way stream to a server that answers: asked every 5 s, never lost")
            << "d" + times(80, "o") << "1500P 1750K 6750P 7000K 12000P 12250K 17250P 17500K";
        QTest::newRow("a network change provokes at once, however healthy")
            << "dddd" + QStringLiteral("n") + times(4, "d") << "1000P 1250K";
        QTest::newRow("a network change with the server gone: WireGuard's two tries, then lost")
            << "dd" + QStringLiteral("n") + times(60, "_") << "500P 11500L";
        QTest::newRow("a network change while lost provokes again")
            << flowing + times(20, "t") + "n" + times(4, "t") << "2500P 3250P 4000L 7000P";
    }
    void decidesFromTheCounters()
    {
        QFETCH(QString, quarters);
        QFETCH(QString, events);
        QCOMPARE(watch(quarters).events, events);
    }

    // Once a second while idle, so the first packet that is not answered is seen within a
    // second; four times a second while data goes out.
    void readsTheCountersAsOftenAsNeeded_data()
    {
        QTest::addColumn<QString>("quarters");
        QTest::addColumn<int>("samples");
        QTest::newRow("idle for a minute") << times(240, ".") << 60;
        QTest::newRow("sending for a minute") << "." + times(240, "d") << 241 - 3;
    }
    void readsTheCountersAsOftenAsNeeded()
    {
        QFETCH(QString, quarters);
        QFETCH(int, samples);
        QCOMPARE(watch(quarters).samples, samples);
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
