// Where the built programs and libraries look for the libraries they need: never in the
// folder they are started from. A user runs build/src/velmora-vpn from wherever a terminal
// stands, root may start the tunnel service from /tmp; a library planted there must not be
// loaded.
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "library_search_path.h"

namespace {
// What the planted library writes into the current folder when it is loaded.
const QString loadedMarker = QStringLiteral("planted-library-was-loaded");
}  // namespace

class TestLibrarySearchPath : public QObject
{
    Q_OBJECT

private slots:
    // Every program and library the build made, tests and tools included.
    void noBuiltFileSearchesAnUnfixedFolder()
    {
        QStringList checked;
        QStringList unfixed;
        QDirIterator files(QStringLiteral(VELMORA_BUILD_DIR), QDir::Files | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!LibrarySearchPath::isLoadable(path))
                continue;
            checked << path;
            for (const QString &entry : LibrarySearchPath::unfixedEntries(path))
                unfixed << path + QStringLiteral(": ") + entry;
        }
        for (const char *program : {VELMORA_PROGRAM_PATH, VELMORA_TUNNEL_SERVICE_PATH, VELMORA_CONFIG_PATH})
            QVERIFY2(checked.contains(QString::fromUtf8(program)), program);
        QVERIFY2(unfixed.isEmpty(), qPrintable(unfixed.join(u'\n')));
    }

    void aLibraryPlantedInTheCurrentFolderIsNotLoaded_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("velmora-vpn") << QStringLiteral(VELMORA_PROGRAM_PATH) << QStringList{QStringLiteral("--help")};
        QTest::newRow("velmora-tunnel-service")
            << QStringLiteral(VELMORA_TUNNEL_SERVICE_PATH) << QStringList{QStringLiteral("--help")};
        QTest::newRow("velmora-config") << QStringLiteral(VELMORA_CONFIG_PATH)
                                        << QStringList{QStringLiteral("random"), QStringLiteral("8")};
    }

    // A folder someone else handed over holds a Qt Core of theirs; the program, started there,
    // takes the system's.
    void aLibraryPlantedInTheCurrentFolderIsNotLoaded()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        QVERIFY(
            QFile::copy(QStringLiteral(VELMORA_PLANTED_LIBRARY), folder.filePath(QStringLiteral("libQt6Core.so.6"))));
        QProcess run;
        run.setWorkingDirectory(folder.path());
        run.start(program, arguments);
        QVERIFY2(run.waitForFinished(60000), qPrintable(program));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 run.readAllStandardError().constData());
        QVERIFY2(!QFile::exists(folder.filePath(loadedMarker)), "the planted library was loaded");
    }
};

QTEST_GUILESS_MAIN(TestLibrarySearchPath)
#include "tst_library_search_path.moc"
