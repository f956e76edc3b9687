// The real probe library against hosts with known latencies. A network namespace holds a
// TUN device whose far side is delay_responder: it answers pings and TCP connection
// requests for chosen 10.78.x.x addresses after chosen delays. The probe runs inside the
// namespace (probe_runner), as root or as an unprivileged user, so that each of its
// measurement methods is used once.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "privileges.h"
#include "test_netns.h"

namespace {

struct Host {
    QString endpoint;  // as written in the pool
    QString address;
    int delayMs;  // -1: never answers
};

// Twelve hosts answering 30 ms apart, one answering only after the probe's time budget,
// and two that never answer; listed out of latency order.
QList<Host> mixedHosts()
{
    QList<Host> hosts;
    for (int k : {7, 2, 11, 5, 1, 12, 9, 4, 10, 3, 8, 6}) {
        const QString address = QStringLiteral("10.78.1.%1").arg(k);
        hosts.append({address + QStringLiteral(":%1").arg(51820 + k), address, 30 * k});
    }
    hosts.insert(3, {QStringLiteral("10.78.2.1:51820"), QStringLiteral("10.78.2.1"), 4000});
    hosts.insert(6, {QStringLiteral("10.78.2.2:51820"), QStringLiteral("10.78.2.2"), -1});
    hosts.append({QStringLiteral("10.78.2.3:51820"), QStringLiteral("10.78.2.3"), -1});
    return hosts;
}

QList<Host> mostlySilentHosts()
{
    return {{QStringLiteral("10.78.3.1:443"), QStringLiteral("10.78.3.1"), -1},
            {QStringLiteral("10.78.3.2:443"), QStringLiteral("10.78.3.2"), 120},
            {QStringLiteral("10.78.3.3:443"), QStringLiteral("10.78.3.3"), -1},
            {QStringLiteral("10.78.3.4:443"), QStringLiteral("10.78.3.4"), 40}};
}

// The endpoints that answer within the budget, fastest first, at most ten.
QString expectedLines(QList<Host> hosts)
{
    hosts.removeIf([](const Host &h) { return h.delayMs < 0 || h.delayMs > 1000; });
    std::stable_sort(hosts.begin(), hosts.end(), [](const Host &a, const Host &b) { return a.delayMs < b.delayMs; });
    QString lines;
    for (const Host &h : hosts.mid(0, 10))
        lines += h.endpoint + u'\n';
    return lines;
}

}  // namespace

Q_DECLARE_METATYPE(QList<Host>)

class ProbeEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void fastestFirst_data()
    {
        QTest::addColumn<QList<Host>>("hosts");
        QTest::addColumn<bool>("pingGroupOpen");  // net.ipv4.ping_group_range admits everyone
        QTest::addColumn<bool>("unprivileged");   // the probe runs as nobody
        QTest::newRow("ICMP datagram socket") << mixedHosts() << true << true;
        QTest::newRow("raw ICMP socket") << mixedHosts() << false << false;
        QTest::newRow("TCP handshake") << mixedHosts() << false << true;
        QTest::newRow("fewer than ten answer") << mostlySilentHosts() << true << true;
    }

    void fastestFirst()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        QFETCH(QList<Host>, hosts);
        QFETCH(bool, pingGroupOpen);
        QFETCH(bool, unprivileged);

        TestNetns netns(QStringLiteral("vprobe"));
        QVERIFY(netns.isValid());
        bool ok = false;
        netns.run({QStringLiteral("sysctl"), QStringLiteral("-w"),
                   QStringLiteral("net.ipv4.ping_group_range=") + (pingGroupOpen ? "0 2147483647" : "1 0")},
                  &ok);
        QVERIFY(ok);

        QStringList delays;
        for (const Host &h : hosts) {
            if (h.delayMs >= 0)
                delays << QStringLiteral("%1=%2").arg(h.address).arg(h.delayMs);
        }
        QProcess responder;
        responder.start(QStringLiteral("ip"),
                        QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns.name(),
                                    QStringLiteral(DELAY_RESPONDER), QStringLiteral("vprobe0")}
                            + delays);
        QVERIFY(responder.waitForReadyRead(10000));
        QCOMPARE(responder.readLine().trimmed(), QByteArray("ready"));
        netns.run({QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("add"),
                   QStringLiteral("10.78.0.1/16"), QStringLiteral("dev"), QStringLiteral("vprobe0")},
                  &ok);
        QVERIFY(ok);
        netns.run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("vprobe0"),
                   QStringLiteral("up")},
                  &ok);
        QVERIFY(ok);

        // The pool must be readable by the unprivileged user too.
        QTemporaryDir folder;
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                  | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        QFile pool(folder.filePath(QStringLiteral("pool.txt")));
        QVERIFY(pool.open(QIODevice::WriteOnly));
        pool.write("# hosts of the test network\n");
        for (const Host &h : hosts)
            pool.write(h.endpoint.toUtf8() + '\n');
        pool.close();
        pool.setPermissions(pool.permissions() | QFile::ReadOther);
        qputenv("VELMORA_PROBE_POOL", pool.fileName().toLocal8Bit());

        QStringList command;
        if (unprivileged)
            command << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
                    << QStringLiteral("--clear-groups");
        command << QStringLiteral(PROBE_RUNNER) << QStringLiteral(PROBE_LIBRARY);
        const QString lines = netns.run(command, &ok);
        QVERIFY(ok);
        QCOMPARE(lines, expectedLines(hosts));

        responder.kill();
        responder.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(ProbeEndToEndTest)
#include "tst_probe_e2e.moc"
