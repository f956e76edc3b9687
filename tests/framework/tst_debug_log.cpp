// The debug log's file is the user's alone: it holds server addresses and the tunnel
// service's error texts, and other users of the machine must not read it.
#include "base/debug_log.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>

namespace {

int modeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
}

}  // namespace

class TestDebugLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("velmora-debug-log-test"));
        ::umask(022);  // the usual desktop umask: files are readable by all unless made otherwise
    }

    void init()
    {
        QFile::remove(DebugLog::filePath());
        QFile::remove(DebugLog::filePath() + QStringLiteral(".1"));
    }

    void theLogAndItsRotatedCopyAreOwnerOnly_data()
    {
        QTest::addColumn<int>("existingMode");  // of a log an earlier version left; 0: none
        QTest::addColumn<qint64>("written");    // bytes logged
        QTest::addColumn<bool>("rotated");
        QTest::newRow("a new log") << 0 << qint64(100) << false;
        QTest::newRow("an old log readable by all") << 0644 << qint64(100) << false;
        QTest::newRow("an old log open to all") << 0666 << qint64(100) << false;
        QTest::newRow("rotated past its cap") << 0 << DebugLog::maxFileBytes + 4096 << true;
    }

    void theLogAndItsRotatedCopyAreOwnerOnly()
    {
        QFETCH(int, existingMode);
        QFETCH(qint64, written);
        QFETCH(bool, rotated);
        const QString path = DebugLog::filePath();
        QVERIFY(!path.isEmpty());
        if (existingMode != 0) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier line\n");
            old.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(existingMode)) == 0);
        }
        const QString line(99, u'x');
        for (qint64 sum = 0; sum < written; sum += line.size() + 1)
            debugLog(line);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(QFile::exists(path + QStringLiteral(".1")), rotated);
        if (rotated)
            QCOMPARE(modeOf(path + QStringLiteral(".1")), 0600);
    }
};

QTEST_GUILESS_MAIN(TestDebugLog)
#include "tst_debug_log.moc"
