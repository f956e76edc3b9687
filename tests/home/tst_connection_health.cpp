// When the connection counts as unstable, from the counters sampled once a second.
#include <QtTest>

#include "connection_health.h"

namespace {
// One sample per second. Per second, which counter grew: 'b' both, 'r' received only,
// 't' sent only, '.' neither, '0' both back to zero (a new tunnel).
bool unstableAfter(const QString &seconds, qint64 handshakeAgeSec)
{
    // One sample is carried through the loop because the counters are running totals: a step that
    // adds nothing means no traffic in that second. The handshake age stays the same for the whole
    // run.
    ConnectionHealth health;
    ConnectionHealth::Sample sample;
    if (handshakeAgeSec >= 0)
        sample.handshakeAgeSec = handshakeAgeSec;
    for (const QChar step : seconds) {
        if (step == u'b' || step == u'r')
            sample.rxBytes += 148;
        if (step == u'b' || step == u't')
            sample.txBytes += 148;
        if (step == u'0')
            sample.rxBytes = sample.txBytes = 0;
        // Added before the clock moves on, so the samples are exactly 1000 ms apart and the first
        // has the default time.
        health.add(sample);
        sample.atMs += 1000;
    }
    // Only the state after the last sample is judged; an unstable spell earlier in the string goes
    // unseen.
    return health.isUnstable();
}
}  // namespace

class TestConnectionHealth : public QObject
{
    Q_OBJECT

private slots:
    void judgedFromTheCounters_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<qint64>("handshakeAgeSec");  // -1: none reported
        QTest::addColumn<bool>("unstable");

        // One answered second, then five rounds of a send followed by 24 silent seconds: a send
        // every 25 seconds and 126 samples in all.
        const QString keepaliveOnly = QStringLiteral("b") + (QStringLiteral("t") + QString(24, u'.')).repeated(5);
        // clang-format off
        QTest::newRow("traffic answered")             << QStringLiteral("bbbbbbbbbbbbbbbbbbbb") << qint64(20)  << false;
        // Five sends in a row after the last answer tip the verdict; the next row stops at four
        // and stays stable.
        QTest::newRow("sends unanswered for 5 s")     << QStringLiteral("bbbttttt")             << qint64(20)  << true;
        QTest::newRow("sends unanswered for 4 s")     << QStringLiteral("bbbtttt")              << qint64(20)  << false;
        // Nothing is received for the last 13 seconds, yet two scattered sends are too few to
        // judge by.
        QTest::newRow("two sends are no stream")      << QStringLiteral("bbbt....t.......")     << qint64(20)  << false;
        QTest::newRow("keepalives alone, no answer")  << keepaliveOnly                          << qint64(100) << false;
        // A single receive at the end clears the whole run of unanswered sends.
        QTest::newRow("answers come back")            << QStringLiteral("bbbttttttttr")         << qint64(20)  << false;
        QTest::newRow("quiet link")                   << QStringLiteral("bb..............")     << qint64(20)  << false;
        QTest::newRow("idle, old handshake")          << QStringLiteral("..........")           << qint64(300) << false;
        // An old handshake counts only together with a recent send. The limit itself is still
        // fine: 181 is unstable here, 180 below is not.
        QTest::newRow("sending, old handshake")       << QStringLiteral(".t........")           << qint64(181) << true;
        // The same kind of send, but 40 quiet seconds later it no longer makes the old handshake
        // matter.
        QTest::newRow("sent long ago, old handshake") << (QStringLiteral(".t") + QString(40, u'.')) << qint64(200) << false;
        QTest::newRow("handshake exactly at the limit") << QStringLiteral(".t........")         << qint64(180) << false;
        // Counters falling back to zero must drop the unanswered run before them, not be read as
        // traffic.
        QTest::newRow("a new tunnel starts over")     << QStringLiteral("bbbttttttt0bb")        << qint64(5)   << false;
        // clang-format on
    }

    void judgedFromTheCounters()
    {
        QFETCH(QString, seconds);
        QFETCH(qint64, handshakeAgeSec);
        QFETCH(bool, unstable);
        QCOMPARE(unstableAfter(seconds, handshakeAgeSec), unstable);
    }
};

QTEST_GUILESS_MAIN(TestConnectionHealth)
#include "tst_connection_health.moc"
