// Which rules, devices and sockets the service takes for what an earlier run of it left.
#include "leftovers.h"

#include <QCoreApplication>
#include <QTest>

// Feeds fixed text to two Leftovers functions and compares the answers: one picks preferences out
// of a listing of routing rules, the other judges a device name. Each test runs once per row of
// its _data slot, which hands over input and expected result by column name. No rule or device is
// created, but the orphan rows depend on which processes are running.
class TestLeftovers : public QObject
{
    Q_OBJECT
private slots:
    void ownRulesAreFoundByTheirProtocol_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QList<int>>("preferences");
        // Only the tag "proto 86" counts: 32764 and 32765 carry it and come back in listing order,
        // 0 and 32766 do not.
        QTest::newRow("ours among others")
            << QStringLiteral("0:\tfrom all lookup local\n"
                              "32764:\tfrom all lookup main suppress_prefixlength 0 proto 86\n"
                              "32765:\tnot from all fwmark 0xca6c lookup 51820 proto 86\n"
                              "32766:\tfrom all lookup main\n")
            << QList<int>{32764, 32765};
        // The same two rules without the tag: matching on the mark or table 51820 would claim
        // rules that wg-quick set up.
        QTest::newRow("wg-quick's own, untagged")
            << QStringLiteral("32764:\tfrom all lookup main suppress_prefixlength 0\n"
                              "32765:\tnot from all fwmark 0xca6c lookup 51820\n")
            << QList<int>{};
        // The number must match whole; a plain search for "proto 86" would also hit 860.
        QTest::newRow("another protocol that starts alike") << QStringLiteral("100:\tfrom all lookup 7 proto 860\n"
                                                                              "101:\tfrom all lookup 8 proto 8\n")
                                                            << QList<int>{};
        QTest::newRow("empty") << QString() << QList<int>{};
    }
    void ownRulesAreFoundByTheirProtocol()
    {
        QFETCH(QString, listing);
        QFETCH(QList<int>, preferences);
        QCOMPARE(Leftovers::ownRulePreferences(listing), preferences);
    }

    void onlyOurNamesWithoutARunningServiceAreOrphans_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("orphaned");
        const QString pid = QString::number(QCoreApplication::applicationPid());
        // This test counts as the running service; pid 1 is running, but is not a service.
        QTest::newRow("this service's") << QStringLiteral("vm%1n3").arg(pid) << false;
        QTest::newRow("a process that is no service") << QStringLiteral("vm1n1") << true;
        // Above Linux's pid limit of 4194304 and too big for a signed 32-bit integer, yet the name
        // must still count as orphaned.
        QTest::newRow("a pid nobody has") << QStringLiteral("vm4000000000n2") << true;
        QTest::newRow("someone else's device") << QStringLiteral("wg0") << false;
        // No digits follow the "n", so the name is not ours, whether or not pid 12 runs.
        QTest::newRow("our prefix, not our shape") << QStringLiteral("vm12n") << false;
        // "vm1n1" alone is an orphan, so this fails if only the start of the name is matched.
        QTest::newRow("a longer name") << QStringLiteral("vm1n1x") << false;
        QTest::newRow("a standin peer's") << QStringLiteral("vsw0a1b2") << false;
    }
    void onlyOurNamesWithoutARunningServiceAreOrphans()
    {
        QFETCH(QString, name);
        QFETCH(bool, orphaned);
        // False covers two cases: a name of ours whose service still runs, and a name that is not
        // ours.
        QCOMPARE(Leftovers::isOrphanedName(name), orphaned);
    }
};

QTEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
