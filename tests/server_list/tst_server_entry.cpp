#include <QtTest>

#include "server_entry.h"

// How the probe's text becomes entries, and how rows label and colour them.
class TestServerEntry : public QObject
{
    Q_OBJECT

private slots:
    void probeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QStringList ten;
        QString tenText;
        for (int i = 1; i <= 10; ++i) {
            ten << QStringLiteral("192.0.2.%1:443").arg(i);
            tenText += ten.last() + u'\n';
        }
        QTest::newRow("ten lines and a final line feed") << tenText << ten;
        // White space is cut from the end of the whole text before it is split, so the space after
        // b:2 goes along with the blank lines.
        QTest::newRow("trailing white space of the text")
            << QStringLiteral("a:1\nb:2 \n\n \t") << QStringList{"a:1", "b:2"};
        // Only the last carriage return is trailing white space of the text; the first one is
        // inside it and survives.
        QTest::newRow("carriage returns stay in their line")
            << QStringLiteral("a:1\r\nb:2\r\n") << QStringList{"a:1\r", "b:2"};
        // Tags count positions, so dropping the empty line would turn b:2 from number 3 into
        // number 2.
        QTest::newRow("empty lines inside stay") << QStringLiteral("a:1\n\nb:2") << QStringList{"a:1", "", "b:2"};
        QTest::newRow("empty text is one empty line") << QString() << QStringList{""};
    }

    void probeText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(ServerEntries::probeLines(text), lines);
    }

    void tagsFollowTheLineOrder()
    {
        // Numbers start at 1 and go at the very end, after a carriage return if the line has one.
        QCOMPARE(ServerEntries::tagged({"192.0.2.1:443", "192.0.2.7:443\r", "x"}),
                 (QStringList{"192.0.2.1:443#1", "192.0.2.7:443\r#2", "x#3"}));
    }

    void labelsAndSignals_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("signal");  // of the current-entry row
        const QColor green = ServerEntries::premiumSignal, amber = ServerEntries::freeSignal;
        QTest::newRow("fourth") << "192.0.2.7:443#4"
                                << "#7#443#4" << green;
        QTest::newRow("seventh is still green") << "192.0.2.7:443#7"
                                                << "#7#443#7" << green;
        // The colour changes between 7 and 8, so these neighbouring rows fix the limit from both
        // sides.
        QTest::newRow("eighth") << "192.0.2.7:443#8"
                                << "#7#443#8" << amber;
        QTest::newRow("ninth") << "192.0.2.7:443#9"
                               << "#7#443#9" << amber;
        QTest::newRow("second") << "192.0.2.7:443#2"
                                << "#7#443#2" << green;
        QTest::newRow("empty") << ""
                               << "#" << amber;
        // A tag that is no number still shows in the label but gets the amber signal.
        QTest::newRow("not a number") << "192.0.2.7:443#x"
                                      << "#7#443#x" << amber;
        // Without a dot the whole host name is kept.
        QTest::newRow("no dot") << "vpn:51820#1"
                                << "#vpn#51820#1" << green;
        QTest::newRow("carriage return kept") << "192.0.2.7:443\r#3"
                                              << "#7#443\r#3" << green;
    }

    void labelsAndSignals()
    {
        QFETCH(QString, entry);
        QFETCH(QString, label);
        QFETCH(QColor, signal);
        QCOMPARE(ServerEntry(entry).label(), label);
        QCOMPARE(ServerEntry(entry).signalColour(), signal);
    }

    // What the tunnel, the configuration's endpoint line and the own servers read of an entry.
    void anEntryIsReadIntoItsParts_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("ownId");  // empty: a provider's
        QTest::addColumn<int>("number");     // -1: none
        QTest::newRow("provider's") << "192.0.2.7:443#4"
                                    << "192.0.2.7:443"
                                    << "" << 4;
        QTest::newRow("only the first # ends the endpoint") << "h:1#2#3"
                                                            << "h:1"
                                                            << "" << 3;
        QTest::newRow("own") << "own:5f0c-a1"
                             << ""
                             << "5f0c-a1" << -1;
        QTest::newRow("own with a #") << "own:x#2"
                                      << ""
                                      << "x#2" << 2;
        QTest::newRow("none") << ""
                              << ""
                              << "" << -1;
    }
    void anEntryIsReadIntoItsParts()
    {
        QFETCH(QString, entry);
        QFETCH(QString, endpoint);
        QFETCH(QString, ownId);
        QFETCH(int, number);
        const ServerEntry read(entry);
        QCOMPARE(read.endpoint(), endpoint);
        QCOMPARE(read.isOwn(), !ownId.isEmpty());
        QCOMPARE(read.ownId(), ownId);
        QCOMPARE(read.number().value_or(-1), number);
        if (read.isOwn())
            QCOMPARE(ServerEntry::own(ownId), read);
        QCOMPARE(ServerEntry::provider(QStringLiteral("192.0.2.7:443"), 4).text(), QStringLiteral("192.0.2.7:443#4"));
    }
};

// QColor is a plain value type, so the colour checks need no GUI application.
QTEST_GUILESS_MAIN(TestServerEntry)
#include "tst_server_entry.moc"
