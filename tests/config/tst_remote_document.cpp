// The remote document's reader and writer, and the endpoint line of the WireGuard text:
// pure functions, shared by the program and the operators' tool.
#include <QtTest>

#include "endpoint_line.h"
#include "remote_document.h"

namespace {

// The wg text holds an escaped line feed, which the writer must escape again. The website value is
// a list inside a text, not a JSON array. "extra" is a number under an unknown name: reading must
// pass over it and writing must drop it.
const QByteArray complete = "{\"versionCode\":\"7\",\"versionName\":\"1.0.2\",\"wg\":\"[Interface]\\nEndpoint = a:1\","
                            "\"notifications\":\"one\\ntwo\",\"website\":\"[]\",\"extra\":1}";

// The members a reading holds, by name, for comparing readings in one line.
QStringList membersRead(const RemoteDocument &document)
{
    QStringList names;
    // The first pair is spelled out because the element type is deduced from it; the braced ones
    // take that type. Names come out in this order, so expected lists must keep it. The check is
    // for presence: an empty text still counts as read.
    for (const auto &[name, value] : {std::pair{"versionCode", document.versionCode},
                                      {"versionName", document.versionName},
                                      {"wg", document.wg},
                                      {"notifications", document.notifications},
                                      {"website", document.website}})
        if (value)
            names << QString::fromLatin1(name);
    return names;
}

}  // namespace

// Qt Test runs each private slot by itself, once per row where a slot of the same name ending in
// _data fills a table. The cases share only the constant document above, so they can be run singly
// or reordered.
class TestRemoteDocument : public QObject
{
    Q_OBJECT

private slots:
    void theEndpointLineIsTheLastLine_data()
    {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three lines") << "A\nB\nEndpoint = 198.51.100.1:51820"
                                     << "192.0.2.7:443#3"
                                     << "A\nB\nEndpoint = 192.0.2.7:443";
        // After the final line feed stands a third, empty line. That one is replaced, so B
        // survives here, while "A\nB" in the rows below loses its B.
        QTest::newRow("final line feed: the empty last line goes") << "A\nB\n"
                                                                   << "192.0.2.7:443#3"
                                                                   << "A\nB\nEndpoint = 192.0.2.7:443";
        // Empty text counts as one empty line, so no line feed comes before the endpoint.
        QTest::newRow("empty text") << ""
                                    << "192.0.2.7:443#3"
                                    << "Endpoint = 192.0.2.7:443";
        // The replaced line takes its own carriage return with it; the one after A is kept.
        QTest::newRow("carriage returns stay in earlier lines") << "A\r\nEndpoint = x\r"
                                                                << "192.0.2.7:443#3"
                                                                << "A\r\nEndpoint = 192.0.2.7:443";
        QTest::newRow("entry without a number") << "A\nB"
                                                << "[2001:db8::1]:51820"
                                                << "A\nEndpoint = [2001:db8::1]:51820";
        // Cutting at the last # instead would leave "h:1#2".
        QTest::newRow("only the first # ends the endpoint") << "A\nB"
                                                            << "h:1#2#3"
                                                            << "A\nEndpoint = h:1";
    }

    void theEndpointLineIsTheLastLine()
    {
        QFETCH(QString, configuration);
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        QCOMPARE(withEndpointOf(configuration, entry), expected);
    }

    void readingStopsAtTheFirstUnusableMember_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("read");
        // Same order as in membersRead, since the lists are compared element by element.
        const QStringList all{"versionCode", "versionName", "wg", "notifications", "website"};
        QTest::newRow("complete, other members ignored") << complete << QString() << all;
        QTest::newRow("not JSON") << QByteArray("Zm9v") << "not JSON" << QStringList();
        QTest::newRow("an array") << QByteArray("[\"wg\"]") << "not a JSON object" << QStringList();
        // versionName and wg are good texts here, yet nothing is read: the first member already
        // fails and reading does not go on past it.
        QTest::newRow("versionCode a number") << QByteArray("{\"versionCode\":7,\"versionName\":\"1\",\"wg\":\"x\"}")
                                              << "the member \"versionCode\" is not a text" << QStringList();
        // The empty notifications text is accepted and listed as read; only the absent website is
        // a problem.
        QTest::newRow("website missing: the texts before it are read")
            << QByteArray("{\"versionCode\":\"7\",\"versionName\":\"1\",\"wg\":\"x\",\"notifications\":\"\"}")
            << "the member \"website\" is missing" << QStringList{"versionCode", "versionName", "wg", "notifications"};
        // A null is present but no text, so the message differs from that of a missing member. The
        // valid website after it stays unread.
        QTest::newRow("notifications null") << QByteArray(
            "{\"versionCode\":\"7\",\"versionName\":\"1\",\"wg\":\"x\",\"notifications\":null,\"website\":\"[]\"}")
                                            << "the member \"notifications\" is not a text"
                                            << QStringList{"versionCode", "versionName", "wg"};
    }

    void readingStopsAtTheFirstUnusableMember()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, problem);
        QFETCH(QStringList, read);
        const RemoteDocument document = RemoteDocument::parse(json);
        // Only the start is compared, so a message may go on with details. An empty expectation
        // matches any message, which is why the next check is needed for the good row.
        QVERIFY2(document.problem.startsWith(problem), qPrintable(document.problem));
        QCOMPARE(document.usable(), problem.isEmpty());
        QCOMPARE(membersRead(document), read);
    }

    void aProblemNeverQuotesTheConfiguration()
    {
        // The failing member comes after wg, so the key has already been read when the message is
        // made.
        const RemoteDocument document = RemoteDocument::parse(
            "{\"versionCode\":\"7\",\"versionName\":\"1\",\"wg\":\"PrivateKey = SECRET\",\"notifications\":1}");
        QVERIFY(!document.usable());
        QVERIFY(!document.problem.contains("SECRET"));
    }

    void writtenDocumentsReadBackInMemberOrder()
    {
        const RemoteDocument document = RemoteDocument::parse(complete);
        const QByteArray written = document.toJson();
        // Comparing raw bytes fixes the order, the compact form and the escaped line feed.
        // Building the text from a QJsonObject, which sorts its keys, would put notifications
        // first and fail here.
        QVERIFY2(written.startsWith(
                     "{\"versionCode\":\"7\",\"versionName\":\"1.0.2\",\"wg\":\"[Interface]\\nEndpoint = a:1\","),
                 written.constData());
        QVERIFY(!written.contains("extra"));
        const RemoteDocument again = RemoteDocument::parse(written);
        QVERIFY(again.usable());
        QCOMPARE(again.wg, document.wg);
        QCOMPARE(again.notifications, document.notifications);
        QCOMPARE(again.website, document.website);
    }

    void publishingAlsoNeedsAWebsiteListTheDirectoryCanShow_data()
    {
        // These bytes are pasted into a JSON text below, so each inner quote carries a backslash
        // of its own; without it the outer document would break.
        QTest::addColumn<QByteArray>("website");
        QTest::addColumn<QString>("problem");
        QTest::newRow("entries with texts")
            << QByteArray("[{\\\"name\\\":\\\"A\\\",\\\"desc\\\":\\\"d\\\",\\\"url\\\":\\\"https://a\\\"}]")
            << QString();
        // A list without entries has none that could lack a text, so it may be published.
        QTest::newRow("empty list") << QByteArray("[]") << QString();
        QTest::newRow("not JSON") << QByteArray("sites") << "\"website\" is not JSON";
        QTest::newRow("an object") << QByteArray("{}") << "\"website\" is not a JSON array";
        // Entries are counted from 1 in the message: the first and only one is entry 1.
        QTest::newRow("entry without url") << QByteArray("[{\\\"name\\\":\\\"A\\\",\\\"desc\\\":\\\"d\\\"}]")
                                           << "\"website\" entry 1 has no text \"url\"";
    }

    void publishingAlsoNeedsAWebsiteListTheDirectoryCanShow()
    {
        QFETCH(QByteArray, website);
        QFETCH(QString, problem);
        // The other four members are valid in every row, so a reported problem can only come from
        // website.
        const QByteArray json
            = "{\"versionCode\":\"7\",\"versionName\":\"1\",\"wg\":\"x\",\"notifications\":\"\",\"website\":\""
            + website + "\"}";
        QVERIFY(RemoteDocument::parse(json).usable());  // the program itself takes any text
        QVERIFY2(publishingProblem(json).startsWith(problem), qPrintable(publishingProblem(json)));
        // Needed for the good rows, where the prefix check above passes whatever the message says.
        QCOMPARE(publishingProblem(json).isEmpty(), problem.isEmpty());
    }
};

// Creates a QCoreApplication only, so the test runs without a display. The moc file has to be
// included after the class because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestRemoteDocument)
#include "tst_remote_document.moc"
