// One running copy per user, with real program processes: a later start hands over and
// exits, a killed copy does not block the next start, offscreen runs stand alone.
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "platform/linux/lock_file_instance.h"
#include "program_run.h"
#include <unistd.h>

namespace {
QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString socketPath()
{
    return QDir(runtimeFolder()).filePath(QStringLiteral("velmora-vpn.sock"));
}

// The running copy answers once its socket accepts connections.
bool answering()
{
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    return probe.waitForConnected(200);
}
}  // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // A test that failed midway leaves nothing for the next.
        QTRY_VERIFY(!answering());
    }

    void aSecondStartHandsOverAndExits_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("firstShows");
        QTest::newRow("plain") << QStringList{} << QByteArray(R"({"show":true})") << QByteArray();
        // The running copy opens the page; this build has no such page, which it says.
        QTest::newRow("page") << QStringList{QStringLiteral("--page"), QStringLiteral("NoSuchPage")}
                              << QByteArray(R"({"page":"NoSuchPage","pageArgument":null,"show":true})")
                              << QByteArray("no page NoSuchPage in this build");
        QTest::newRow("page with argument")
            << QStringList{QStringLiteral("--page"), QStringLiteral("MissingPage"), QStringLiteral("--page-argument"),
                           QStringLiteral(R"({"id":7})")}
            << QByteArray(R"({"page":"MissingPage","pageArgument":{"id":7},"show":true})")
            << QByteArray("no page MissingPage in this build");
        QTest::newRow("hidden start") << QStringList{QStringLiteral("--hidden")} << QByteArray(R"({"show":false})")
                                      << QByteArray();
    }

    void aSecondStartHandsOverAndExits()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, firstShows);
        ProgramRun first({});
        QTRY_VERIFY_WITH_TIMEOUT(answering(), 15000);

        ProgramRun second(arguments);
        QVERIFY(second.finished());
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY2(first.output().contains("a later start handed over: " + request), first.output().constData());
        if (!firstShows.isEmpty())
            QTRY_VERIFY2(first.output().contains(firstShows), first.output().constData());
        QVERIFY(first.running());
        // The second copy never got as far as a window of its own.
        QVERIFY2(!second.output().contains("no page"), second.output().constData());
    }

    void aKilledCopyDoesNotBlockTheNextStart()
    {
        auto first = std::make_unique<ProgramRun>(QStringList{});
        QTRY_VERIFY_WITH_TIMEOUT(answering(), 15000);
        first->kill();
        // Its lock file and socket file are left behind.
        QVERIFY(QFile::exists(socketPath()));
        QVERIFY(QFile::exists(QDir(runtimeFolder()).filePath(QStringLiteral("velmora-vpn.lock"))));
        first.reset();

        ProgramRun next({});
        QTRY_VERIFY_WITH_TIMEOUT(answering(), 15000);
        QVERIFY(next.running());
        // It is the running copy now: a further start hands over to it.
        ProgramRun further({});
        QVERIFY(further.finished());
        QCOMPARE(further.exitCode(), 0);
        QTRY_VERIFY(next.output().contains("a later start handed over"));
    }

    // A lock held by a live process that does not answer: the start gives up with a
    // message instead of running a second copy beside it.
    void aHeldLockWithoutAnAnswerStopsTheStart()
    {
        QLockFile held(QDir(runtimeFolder()).filePath(QStringLiteral("velmora-vpn.lock")));
        QVERIFY(held.tryLock(0));
        ProgramRun blocked({});
        QVERIFY(blocked.finished(20000));
        QCOMPARE(blocked.exitCode(), 1);
        QVERIFY2(blocked.output().contains("another copy is running but does not answer"),
                 blocked.output().constData());
        QVERIFY(!blocked.output().contains("remote configuration"));  // it never started its own window
        held.unlock();

        ProgramRun free({});
        QTRY_VERIFY_WITH_TIMEOUT(answering(), 15000);
    }

    // Offscreen runs and screenshots neither hand over nor hold the lock.
    void offscreenRunsStandAlone()
    {
        QTemporaryDir folder;
        ProgramRun running({});
        QTRY_VERIFY_WITH_TIMEOUT(answering(), 15000);
        const QString picture = folder.filePath(QStringLiteral("shot.png"));
        // On a platform that is not offscreen, so only --screenshot keeps it apart. It runs its
        // own window to the end (the minimal platform cannot grab a window, so it may say it
        // could not save the picture).
        ProgramRun screenshot({QStringLiteral("--screenshot"), picture}, QStringLiteral("minimal"));
        QVERIFY(screenshot.finished(30000));
        QVERIFY2(screenshot.output().contains("screenshot saved to " + picture.toUtf8())
                     || screenshot.output().contains("could not save the screenshot to " + picture.toUtf8()),
                 screenshot.output().constData());
        running.kill();

        ProgramRun offscreen({}, QStringLiteral("offscreen"));
        QTRY_VERIFY_WITH_TIMEOUT(offscreen.output().contains("initialize"), 15000);
        QVERIFY(!answering());
        // The user's start is not stopped by it: it becomes the running copy.
        ProgramRun user({});
        QTRY_VERIFY_WITH_TIMEOUT(answering(), 15000);
        QVERIFY(user.running());
        QVERIFY(offscreen.running());
        QVERIFY(!running.output().contains("a later start handed over"));
    }

    // Where the folder of the lock is open to others, whoever listens on the socket must be
    // this user's own copy: another user's listener hears nothing of the request.
    void aListenerOfAnotherUserHearsNothing()
    {
        if (::geteuid() != 0)
            QSKIP("listening as another user needs root");
        QTemporaryDir folder;
        QVERIFY(QFile::setPermissions(folder.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther));
        QLockFile held(folder.filePath(QStringLiteral("velmora-vpn.lock")));  // "a copy runs"
        QVERIFY(held.tryLock(0));
        const QString heard = folder.filePath(QStringLiteral("heard"));
        QProcess listener;
        listener.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                        QStringLiteral("import socket, sys\n"
                                       "s = socket.socket(socket.AF_UNIX)\n"
                                       "s.bind(sys.argv[1]); s.listen(1)\n"
                                       "print('listening', flush=True)\n"
                                       "c, _ = s.accept(); c.settimeout(10)\n"
                                       "data = b''\n"
                                       "try:\n"
                                       "    c.sendall(b'ok\\n'); data = c.recv(65536)\n"
                                       "except OSError:\n"
                                       "    pass\n"
                                       "open(sys.argv[2], 'wb').write(data)\n"),
                        folder.filePath(QStringLiteral("velmora-vpn.sock")), heard});
        QVERIFY(listener.waitForReadyRead(10000));
        LockFileInstance instance(nullptr, folder.path());
        QCOMPARE(instance.claim(QJsonObject{{QStringLiteral("show"), true}}), SingleInstance::Outcome::failed);
        QCOMPARE(instance.ask(QJsonObject{{QStringLiteral("command"), QStringLiteral("status")}}, 2000).kind,
                 SingleInstance::Answer::Kind::failed);
        QVERIFY(listener.waitForFinished(15000));
        QFile file(heard);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
