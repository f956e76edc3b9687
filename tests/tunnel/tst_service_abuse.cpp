// Local users abusing the service's socket (any user may connect to it): clients that do
// not read, refused uids crowding the allowed user out or flooding the log, values that
// try to forge log lines, and a socket path that would cost a file or land in /tmp.
#include "line_client.h"
#include "log_output.h"
#include "raw_connection.h"
#include "service_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr uid_t nobody = 65534;
constexpr int refusalLogBurst = 5;  // the service's limit per window

// Connecting as another user needs root; CI runs these as root.
#define REQUIRE_ROOT()                                                                                                 \
    do {                                                                                                               \
        if (::geteuid() != 0) {                                                                                        \
            if (qgetenv("CI") == "true")                                                                               \
                QFAIL("CI must run this test as root");                                                                \
            QSKIP("skipped: this test needs root");                                                                    \
        }                                                                                                              \
    } while (false)

QString ownUid()
{
    return QString::number(::geteuid());
}

// The service allows only this test's uid; others may reach its socket.
bool startServiceForRoot(ServiceProcess &service)
{
    const QString error = service.start({ownUid()});
    if (!error.isEmpty()) {
        qWarning().noquote() << error;
        return false;
    }
    return QFile::setPermissions(QFileInfo(service.socketPath()).path(),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                     | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

// The allowed user gets its greeting and an answer.
void verifyTheAllowedUserIsAnswered(const QString &socketPath)
{
    LineClient user;
    QVERIFY(user.connectTo(socketPath));
    const auto greeting = user.next(5000);
    QVERIFY(greeting);
    QCOMPARE(greeting->value(QStringLiteral("event")).toString(), QStringLiteral("stage"));
    QVERIFY(greeting->value(QStringLiteral("code")).toString() != QStringLiteral("denied"));
    user.sendRequest(1, QStringLiteral("initialize"),
                     {{QStringLiteral("localizedDescription"), QStringLiteral("velmora")},
                      {QStringLiteral("win32ServiceName"), QStringLiteral("velmora")}});
    const auto reply = user.nextReply(5000);
    QVERIFY(reply);
    QCOMPARE(reply->value(QStringLiteral("ok")).toBool(), true);
}

int logLinesNaming(const QByteArray &log, const QByteArray &text)
{
    int count = 0;
    for (const QByteArray &line : log.split('\n'))
        count += line.contains(text) ? 1 : 0;
    return count;
}

QByteArray manyShortLines(qsizetype bytes)
{
    QByteArray lines;
    lines.reserve(bytes);
    while (lines.size() < bytes)
        lines += "x\n";
    return lines;
}
}  // namespace

class TestServiceAbuse : public QObject
{
    Q_OBJECT
private slots:
    // Many short requests, replies never read: the service drops the client at a small
    // cap instead of queueing replies without limit.
    void aClientThatDoesNotReadIsDropped()
    {
        REQUIRE_ROOT();
        ServiceProcess service;
        QVERIFY(startServiceForRoot(service));
        const qint64 peakBefore = peakMemoryKb(service.pid());
        QVERIFY(peakBefore > 0);
        const QByteArray flood = manyShortLines(4 * 1024 * 1024);  // two million requests
        RawConnection flooder(service.socketPath(), ::geteuid());
        QVERIFY(flooder.isValid());
        const qint64 sent = flooder.write(flood, 10000);
        QVERIFY2(sent < flood.size(), "the service went on reading from a client that reads nothing");
        QTRY_VERIFY(service.log().contains("does not read its replies"));
        const qint64 grown = peakMemoryKb(service.pid()) - peakBefore;
        QVERIFY2(grown < residentBoundKb(16 * 1024),
                 qPrintable(QStringLiteral("the service grew by %1 kB").arg(grown)));
        verifyTheAllowedUserIsAnswered(service.socketPath());
        QVERIFY(service.isRunning());
    }

    // Whatever a refused uid sends, it gets the one "denied" and the connection closes;
    // nothing it sends is answered or queued.
    void aRefusedConnectionGetsDeniedAndIsClosed_data()
    {
        QTest::addColumn<QByteArray>("sends");
        QTest::newRow("nothing") << QByteArray();
        QString requests;
        for (int id = 1; id <= 1000; ++id)
            requests += QStringLiteral("{\"id\":%1,\"method\":\"stop\"}\n").arg(id);
        QTest::newRow("a thousand requests") << requests.toLatin1();
        QTest::newRow("a 1 MB line") << QByteArray(1024 * 1024, 'a');
        QTest::newRow("many short lines") << manyShortLines(1024 * 1024);
    }

    void aRefusedConnectionGetsDeniedAndIsClosed()
    {
        REQUIRE_ROOT();
        QFETCH(QByteArray, sends);
        ServiceProcess service;
        QVERIFY(startServiceForRoot(service));
        RawConnection refused(service.socketPath(), nobody);
        QVERIFY(refused.isValid());
        refused.write(sends, 2000);  // may stop early: the service closes the connection
        QVERIFY2(refused.readUntilClosed(5000), "the refused connection was kept open");
        QCOMPARE(refused.received(), QByteArray("{\"code\":\"denied\",\"event\":\"stage\"}\n"));
        QVERIFY(!service.log().contains("stop requested"));
        verifyTheAllowedUserIsAnswered(service.socketPath());
    }

    // Refused connections held open never fill the client limit; none of them is left
    // behind as an open descriptor.
    void refusedConnectionsDoNotLockOutTheAllowedUser()
    {
        REQUIRE_ROOT();
        ServiceProcess service;
        QVERIFY(startServiceForRoot(service));
        const int descriptorsBefore = openDescriptors(service.pid());
        QVERIFY(descriptorsBefore > 0);
        std::vector<std::unique_ptr<RawConnection>> crowd;
        for (int i = 0; i < 100; ++i) {
            crowd.push_back(std::make_unique<RawConnection>(service.socketPath(), nobody));
            QVERIFY(crowd.back()->isValid());
        }
        verifyTheAllowedUserIsAnswered(service.socketPath());
        crowd.clear();
        // None is left behind; one open before (the start-up's own client) may be closed by now.
        QTRY_VERIFY2(openDescriptors(service.pid()) <= descriptorsBefore,
                     qPrintable(QStringLiteral("%1 descriptors open, %2 before")
                                    .arg(openDescriptors(service.pid()))
                                    .arg(descriptorsBefore)));
    }

    // One log line per refused connection, and only a few per window: a refused user
    // cannot flood the log.
    void refusalsAreLoggedOncePerConnectionAndRateLimited()
    {
        REQUIRE_ROOT();
        ServiceProcess service;
        QVERIFY(startServiceForRoot(service));
        for (int i = 0; i < 50; ++i) {
            RawConnection refused(service.socketPath(), nobody);
            QVERIFY(refused.isValid());
            refused.write(QByteArray("{\"id\":1,\"method\":\"stop\"}\n").repeated(10), 2000);
            QVERIFY(refused.readUntilClosed(5000));
        }
        verifyTheAllowedUserIsAnswered(service.socketPath());  // all refusals are handled by now
        const int lines = logLinesNaming(service.log(), "uid " + QByteArray::number(nobody));
        QVERIFY2(lines >= 1 && lines <= refusalLogBurst, qPrintable(QString::number(lines)));
    }

    // A value from a client cannot start a line of its own in the log.
    void clientValuesCannotForgeLogLines()
    {
        REQUIRE_ROOT();
        ServiceProcess service;
        QVERIFY(startServiceForRoot(service));
        LineClient user;
        QVERIFY(user.connectTo(service.socketPath()));
        user.sendRequest(1, QStringLiteral("initialize"),
                         {{QStringLiteral("localizedDescription"),
                           QStringLiteral("velmora\nFORGED: uid 0 stopped the tunnel\r\x1b[2J")},
                          {QStringLiteral("win32ServiceName"), QStringLiteral("velmora")}});
        QVERIFY(user.nextReply(5000));
        const QByteArray log = service.log();
        QVERIFY(log.contains("initialized for tunnel velmora\\nFORGED: uid 0 stopped the tunnel\\r\\x1b[2J"));
        for (const QByteArray &line : log.split('\n'))
            QVERIFY2(!line.startsWith("FORGED") && !line.contains('\r') && !line.contains('\x1b'), line.constData());
    }

    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << "start requested for server 10.0.0.1:51820"
                               << "start requested for server 10.0.0.1:51820";
        QTest::newRow("line feed") << "a\nb"
                                   << "a\\nb";
        QTest::newRow("carriage return and tab") << "a\rb\tc"
                                                 << "a\\rb\\tc";
        QTest::newRow("escape sequence") << "\x1b[2J"
                                         << "\\x1b[2J";
        QTest::newRow("a backslash stays unambiguous") << "a\\nb"
                                                       << "a\\\\nb";
        QTest::newRow("NUL and DEL") << QString(QChar(0)) + QChar(0x7f) << "\\x00\\x7f";
        QTest::newRow("C1 and line separator") << QString(QChar(0x85)) + QChar(0x2028) << "\\x85\\x2028";
        QTest::newRow("other text kept") << "Zürich 東京"
                                         << "Zürich 東京";
    }

    void controlCharactersAreEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(escapedForLog(text), logged);
    }

    // The socket goes only where an absolute path says, and only a stale socket is replaced.
    void theSocketPathIsChecked_data()
    {
        QTest::addColumn<QString>("existing");  // what is at the path before: "", "file", "socket"
        QTest::addColumn<bool>("relative");
        QTest::addColumn<int>("exitCode");  // -1: the service listens
        QTest::addColumn<QString>("message");
        QTest::newRow("relative path") << "" << true << 2 << "--socket needs an absolute path";
        QTest::newRow("a regular file") << "file" << false << 1 << "exists and is not a socket";
        QTest::newRow("a stale socket") << "socket" << false << -1 << "";
        QTest::newRow("nothing") << "" << false << -1 << "";
    }

    void theSocketPathIsChecked()
    {
        QFETCH(QString, existing);
        QFETCH(bool, relative);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("tunnel.sock"));
        if (existing == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("precious");
        } else if (existing == QLatin1String("socket")) {
            // Bound and closed: a socket file nobody answers on.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
            QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
            ::close(fd);
        }
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELMORA_TUNNEL_SERVICE_PATH),
                      {QStringLiteral("--socket"), relative ? QStringLiteral("tunnel.sock") : path,
                       QStringLiteral("--allow-uid"), ownUid(), QStringLiteral("--state-dir"),
                       folder.filePath(QStringLiteral("state"))});
        QVERIFY(process.waitForStarted());
        if (exitCode >= 0) {
            QVERIFY(process.waitForFinished(10000));
            QCOMPARE(process.exitCode(), exitCode);
            QVERIFY2(process.readAll().contains(message.toUtf8()), qPrintable(message));
            if (existing == QLatin1String("file")) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), QByteArray("precious"));
            } else {
                QVERIFY(!QFileInfo::exists(path));  // nothing made where the path led
            }
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(RawConnection(path, ::geteuid()).isValid(), 10000);
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestServiceAbuse)
#include "tst_service_abuse.moc"
