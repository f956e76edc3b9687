// The probe's own rules: which pool lines are candidates, how results are ranked, and
// that the library's entry point copes with pool files that hold no candidates.
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

#include "endpoint_pool.h"
#include "probe_ranking.h"

using namespace std::chrono_literals;

namespace {

// Reduces the parsed endpoints to their text, in pool order, so that a whole pool can be compared
// with a list of strings.
QStringList texts(const std::vector<probe::Endpoint> &pool)
{
    QStringList list;
    for (const auto &endpoint : pool)
        list << QString::fromStdString(endpoint.text);
    return list;
}

}  // namespace

// Table-driven tests: each _data() method fills the rows for the test of the same name. The
// parsing, ranking and entry-point tests do not depend on each other, and none of them needs a
// network.
class ProbePoolTest : public QObject
{
    Q_OBJECT

private slots:
    void endpoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("address") << "192.0.2.7:443" << true << "192.0.2.7" << 443;
        QTest::newRow("name") << "wg-3.example.net:51820" << true << "wg-3.example.net" << 51820;
        // The brackets set the address's own colons apart from the one before the port. They stay
        // in the text but not in the host.
        QTest::newRow("ipv6 in brackets") << "[2001:db8::1]:51820" << true << "2001:db8::1" << 51820;
        // 65535 is the largest 16-bit value; the row with 65536 below checks the other side of
        // that limit.
        QTest::newRow("highest port") << "h:65535" << true << "h" << 65535;
        QTest::newRow("no port") << "192.0.2.7" << false << "" << 0;
        QTest::newRow("empty port") << "192.0.2.7:" << false << "" << 0;
        QTest::newRow("port zero") << "192.0.2.7:0" << false << "" << 0;
        QTest::newRow("port too high") << "192.0.2.7:65536" << false << "" << 0;
        // Starts with a digit, so a parser that stopped at the first bad character would wrongly
        // accept port 4.
        QTest::newRow("port not a number") << "192.0.2.7:4a3" << false << "" << 0;
        QTest::newRow("no host") << ":443" << false << "" << 0;
        QTest::newRow("ipv6 without brackets") << "2001:db8::1:51820" << false << "" << 0;
        QTest::newRow("unclosed bracket") << "[2001:db8::1:51820" << false << "" << 0;
        QTest::newRow("space in host") << "a b:1" << false << "" << 0;
        QTest::newRow("shell text") << "$(reboot):1" << false << "" << 0;
        // 254 characters, one more than the longest host name DNS allows in text form.
        QTest::newRow("host too long") << QString(254, u'a') + ":1" << false << "" << 0;
    }

    void endpoints()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto endpoint = probe::parseEndpoint(text.toStdString());
        QCOMPARE(endpoint.has_value(), valid);
        // A rejected text has no endpoint to look into, so the empty host and port 0 in those rows
        // are fillers that are not compared.
        if (!valid)
            return;
        QCOMPARE(QString::fromStdString(endpoint->text), text);
        QFETCH(QString, host);
        QFETCH(int, port);
        QCOMPARE(QString::fromStdString(endpoint->host), host);
        QCOMPARE(int(endpoint->port), port);
    }

    void pools_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("empty") << QByteArray() << QStringList();
        // Covers a line of spaces only and a comment that does not start in the first column;
        // neither may yield a candidate.
        QTest::newRow("comments and blank lines")
            << QByteArray("# the pool\n\n10.0.0.1:1\n   \n  # indented comment\n10.0.0.2:2\n")
            << QStringList{"10.0.0.1:1", "10.0.0.2:2"};
        QTest::newRow("comment after an entry, white space around")
            << QByteArray("  10.0.0.1:1 # the first\n\t10.0.0.2:2\t\n") << QStringList{"10.0.0.1:1", "10.0.0.2:2"};
        QTest::newRow("carriage returns")
            << QByteArray("10.0.0.1:1\r\n10.0.0.2:2\r\n") << QStringList{"10.0.0.1:1", "10.0.0.2:2"};
        QTest::newRow("no final line feed")
            << QByteArray("10.0.0.1:1\n10.0.0.2:2") << QStringList{"10.0.0.1:1", "10.0.0.2:2"};
        // A bad line costs only itself: the good entry after "nonsense" is still found, and port
        // 99999 is out of range.
        QTest::newRow("bad lines skipped")
            << QByteArray("nonsense\n10.0.0.1:1\n10.0.0.2:99999\n\xff\xfe\x00:1\n") << QStringList{"10.0.0.1:1"};
        // The first occurrence decides the position, so the third line adds nothing and the order
        // stays 1, 2.
        QTest::newRow("repeats count once")
            << QByteArray("10.0.0.1:1\n10.0.0.2:2\n10.0.0.1:1\n") << QStringList{"10.0.0.1:1", "10.0.0.2:2"};
    }

    void pools()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, candidates);
        // The view is given its size, so the parser does not depend on a terminating zero.
        QCOMPARE(texts(probe::parsePool(std::string_view(text.constData(), std::size_t(text.size())))), candidates);
    }

    void poolIsCapped()
    {
        QByteArray text;
        // Makes 300 different valid addresses, with 250 values in the last part before the third
        // part goes up, so that neither repeats nor bad lines shorten the pool.
        for (int i = 0; i < 300; ++i)
            text += "10.0." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250) + ":51820\n";
        const auto pool = probe::parsePool(text.toStdString());
        QCOMPARE(pool.size(), probe::maxPoolSize);
        QCOMPARE(QString::fromStdString(pool.back().text), QStringLiteral("10.0.1.5:51820"));
    }

    void ranking_data()
    {
        QTest::addColumn<QList<int>>("milliseconds");  // -1: no answer
        // Positions in the milliseconds list, fastest first; ranking() turns each into an address.
        QTest::addColumn<QList<int>>("expectedOrder");
        QTest::newRow("fastest first") << QList<int>{30, 10, 20} << QList<int>{1, 2, 0};
        QTest::newRow("silent ones left out") << QList<int>{-1, 5, -1, 1} << QList<int>{3, 1};
        // The two 3 ms hosts, 1 and 3, come before the two 7 ms hosts, 0 and 2, and each pair
        // stays in list order.
        QTest::newRow("equal times keep pool order") << QList<int>{7, 3, 7, 3} << QList<int>{1, 3, 0, 2};
        // The times fall as the index rises, so the slowest two, at index 0 and 1, are the ones
        // cut.
        QTest::newRow("ten of twelve") << QList<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}
                                       << QList<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
        QTest::newRow("none answered") << QList<int>{-1, -1} << QList<int>{};
    }

    void ranking()
    {
        QFETCH(QList<int>, milliseconds);
        QFETCH(QList<int>, expectedOrder);
        std::vector<probe::Endpoint> candidates;
        std::vector<probe::RoundTrip> roundTrips;
        for (int i = 0; i < milliseconds.size(); ++i) {
            // The index becomes the last part of the address, so the expected text can be built
            // from indexes alone. Candidates and round trips are matched by position, so each pass
            // adds one to both.
            candidates.push_back(*probe::parseEndpoint("10.9.0." + std::to_string(i) + ":51820"));
            probe::RoundTrip trip;
            // For -1 the trip keeps its default state, which stands for a host that did not
            // answer. Other values go from milliseconds to microseconds: 30 becomes 30000.
            if (milliseconds[i] >= 0)
                trip.best = std::chrono::microseconds(milliseconds[i] * 1000);
            roundTrips.push_back(trip);
        }
        QString expected;
        for (int index : expectedOrder)
            expected += QStringLiteral("10.9.0.%1:51820\n").arg(index);
        QCOMPARE(QString::fromStdString(probe::fastestLines(candidates, roundTrips)), expected);
    }

    // Pool files without candidates: the library answers with an empty text, never null,
    // and does not crash.
    void entryPointWithoutCandidates_data()
    {
        QTest::addColumn<QString>("poolFile");    // relative to a temporary folder
        QTest::addColumn<QByteArray>("content");  // null: the file is not created
        QTest::newRow("missing file") << "absent.txt" << QByteArray();
        QTest::newRow("a folder") << "." << QByteArray();
        QTest::newRow("only comments") << "pool.txt" << QByteArray("# nothing here\n\n");
        // The length is given because the text begins with a zero byte; without it the array would
        // end there and be empty.
        QTest::newRow("binary garbage") << "pool.txt" << QByteArray("\x00\x01\xff\n\x7f:\n[::\n", 11);
    }

    void entryPointWithoutCandidates()
    {
        QFETCH(QString, poolFile);
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const QString path = folder.filePath(poolFile);
        // Null and empty differ here: a null content leaves the path as it is, either absent or
        // the folder itself.
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Set before the library is loaded and called, since this variable is how the test hands
        // over the pool's path.
        qputenv("VELMORA_PROBE_POOL", path.toLocal8Bit());
        QLibrary library(QStringLiteral(PROBE_LIBRARY));
        auto test = reinterpret_cast<const char *(*)()>(library.resolve("Test"));
        QVERIFY2(test, qPrintable(library.errorString()));
        const char *text = test();
        // Needed before the comparison: a QByteArray made from a null pointer equals an empty one,
        // so null would pass unnoticed.
        QVERIFY(text);
        QCOMPARE(QByteArray(text), QByteArray());
    }
};

QTEST_GUILESS_MAIN(ProbePoolTest)
#include "tst_probe_pool.moc"
