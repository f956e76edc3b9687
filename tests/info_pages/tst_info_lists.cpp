// The notifications and website lists from their stored texts, and the only way an
// address reaches the system browser.
#include <QtTest>

#include "debug_log_reader.h"
#include "external_links.h"
#include "notify_logic.h"
#include "url_recorder.h"
#include "website_logic.h"

// Checks three plain functions without a window, each from a table: a slot ending in _data fills
// the rows, and Qt Test runs the slot of the same name once for each row. Two tables pair a stored
// text with the list expected from it, and the third pairs an address with whether it may be
// opened. The slots share no members, but the debug log outlasts a row, so the browser check looks
// only at what its own row added.
class TestInfoLists : public QObject
{
    Q_OBJECT

private slots:
    // Qt derives per-application folders from this name, so it is set before the first row runs.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("velmora-info-lists-test")); }

    void notificationsAreSplitAtEveryLineFeed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        // Empty text is the exception to the counting rule: n line feeds give n + 1 rows, so
        // "a\n\nb" gives 3, while QString::split alone would turn "" into one empty row.
        QTest::newRow("empty: no rows") << "" << QStringList{};
        QTest::newRow("one line") << "hello" << QStringList{"hello"};
        QTest::newRow("two lines") << "first\nsecond" << QStringList{"first", "second"};
        QTest::newRow("final line feed: a third, empty row") << "first\nsecond\n" << QStringList{"first", "second", ""};
        QTest::newRow("blank line kept") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("only a line feed") << "\n" << QStringList{"", ""};
        QTest::newRow("carriage return is text") << "a\r\nb" << QStringList{"a\r", "b"};
    }

    void notificationsAreSplitAtEveryLineFeed()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QCOMPARE(NotifyLogic::rowsOf(text), rows);
    }

    void websitesComeFromAJsonArray_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");  // in order
        // The names are not in alphabetical order, so a sorted result would fail.
        QTest::newRow("two in order")
            << R"([{"name":"B","desc":"b","url":"https://b.test"},{"name":"A","desc":"a","url":"https://a.test"}])"
            << QStringList{"B", "A"};
        QTest::newRow("empty text") << "" << QStringList{};
        QTest::newRow("empty array") << "[]" << QStringList{};
        QTest::newRow("an object") << R"({"name":"A","desc":"a","url":"https://a.test"})" << QStringList{};
        QTest::newRow("not JSON") << "https://a.test" << QStringList{};
        // This JSON is a string whose content looks like an array; it must not be parsed a second
        // time.
        QTest::newRow("a JSON text") << R"("[]")" << QStringList{};
    }

    void websitesComeFromAJsonArray()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        const QVariantList entries = WebsiteLogic::entriesOf(text);
        QStringList found;
        for (const QVariant &entry : entries)
            found << entry.toMap().value(QStringLiteral("name")).toString();
        QCOMPARE(found, names);
        // Only the first row of the table yields entries, so its address can be fixed here;
        // another row with entries would need its own expected address.
        if (!entries.isEmpty())
            QCOMPARE(entries.first().toMap().value(QStringLiteral("url")).toString(), QStringLiteral("https://b.test"));
    }

    void onlyHttpAndHttpsReachTheBrowser_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://www.debian.org/intro/" << true;
        QTest::newRow("http") << "http://example.test/a?b=c" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.test" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("mailto") << "mailto:someone@example.test" << false;
        QTest::newRow("custom scheme") << "steam://run/1" << false;
        QTest::newRow("no scheme") << "www.example.test" << false;
        // QUrl reads this as scheme http with path /etc/passwd and an empty host, so a check of
        // the scheme alone would let it through.
        QTest::newRow("http without host") << "http:/etc/passwd" << false;
        QTest::newRow("empty") << "" << false;
    }

    void onlyHttpAndHttpsReachTheBrowser()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        // Every scheme of the table is caught, so a wrong answer is recorded, not opened.
        UrlRecorder browser({"http", "https", "javascript", "file", "mailto", "steam"});
        // Remembering the length keeps a refusal logged by an earlier row from satisfying this
        // one.
        const qsizetype logBefore = debugLogText().size();
        QCOMPARE(ExternalLinks::open(address), opened);
        QCOMPARE(browser.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(browser.opened.first(), QUrl(address));
        else
            QVERIFY(debugLogText().mid(logBefore).contains(QStringLiteral("not opened in the browser")));
    }
};

QTEST_MAIN(TestInfoLists)
#include "tst_info_lists.moc"
