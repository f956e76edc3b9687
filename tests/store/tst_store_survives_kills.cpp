#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "storage/preference_keys.h"
#include "store_test_support.h"

// A writer killed at random moments must always leave a whole store behind.
class TestStoreSurvivesKills : public QObject
{
    Q_OBJECT

private slots:
    void killedWritersNeverLeaveACorruptStore()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("preferences.json"));
        int lastCounter = 0;
        for (int run = 0; run < 15; ++run) {
            QProcess writer;
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.start(QStringLiteral(STORE_WRITER), {path});
            QVERIFY(writer.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine() || writer.waitForReadyRead(50), 30000);
            QCOMPARE(writer.readLine(), QByteArray("persisted\n"));
            QTest::qWait(QRandomGenerator::global()->bounded(250));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());

            PreferenceStore store(path);
            openAndWait(store);
            QVERIFY2(QDir(folder.path()).entryList({QStringLiteral("*.unreadable-*")}).isEmpty(),
                     "the store was unreadable after a kill");
            const int counter = store.readText(PrefKey::username).toInt();
            QVERIFY2(counter > 0, "the writer never persisted anything");
            // A whole snapshot: each round writes the token, then the list, then the name,
            // so the token and the list are of this round or of the next.
            const int token = store.readText(PrefKey::token).toInt();
            QVERIFY2(token == counter || token == counter + 1, qPrintable(store.readText(PrefKey::token)));
            const int listSize = int(store.readList(PrefKey::serverList).size());
            QVERIFY(listSize == counter % 50 || listSize == (counter + 1) % 50);
            lastCounter = counter;
        }
        QVERIFY(lastCounter > 0);
    }
};

QTEST_GUILESS_MAIN(TestStoreSurvivesKills)
#include "tst_store_survives_kills.moc"
