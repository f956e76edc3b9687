// Local users abusing the service's socket (any user may connect to it): clients that do
// not read, refused uids crowding the allowed user out or flooding the log, crowds that
// would use up the service's descriptors, values that try to forge log lines, and a socket
// path that would cost a file or land in /tmp.
#include "descriptor_limit.h"
#include "line_client.h"
#include "log_output.h"
#include "raw_connection.h"
#include "refused_crowd.h"
#include "service_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// The service's descriptor limit, soft and hard alike, so that it cannot raise it itself (as
// under a unit's LimitNOFILE=1024).
bool limitDescriptors(qint64 pid, rlim_t limit)
{
    const rlimit wanted{limit, limit};
    return ::prlimit(pid_t(pid), RLIMIT_NOFILE, &wanted, nullptr) == 0;
}

rlim_t softDescriptorLimit(qint64 pid)
{
    rlimit now{};
    return ::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &now) == 0 ? now.rlim_cur : 0;
}

bool isSocket(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// The descriptor number of the service's one listening socket, or -1.
int listeningDescriptor(qint64 pid)
{
    // /proc/PID/net/unix: "Num RefCount Protocol Flags Type St Inode Path"; 00010000 is a
    // listening socket (of any process in the namespace: the service's are among its descriptors).
    QFile sockets(QStringLiteral("/proc/%1/net/unix").arg(pid));
    if (!sockets.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> listening;
    for (const QByteArray &line : sockets.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 7 && fields[3] == "00010000")
            listening.insert("socket:[" + fields[6] + ']');
    }
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(folder).entryList(QDir::Files | QDir::System)) {
        char link[64] = {};
        const ssize_t length = ::readlink(QFile::encodeName(folder + u'/' + fd).constData(), link, sizeof link - 1);
        if (length > 0 && listening.contains(QByteArray(link, length)))
            return fd.toInt();
    }
    return -1;
}

// Shuts the service's listening socket down through a copy of its descriptor, as only a
// process with power over the service can: from then on it takes no connection.
bool shutDownListeningSocket(qint64 pid)
{
    const int descriptor = listeningDescriptor(pid);
    const int process = descriptor < 0 ? -1 : int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    const int copy = process < 0 ? -1 : int(::syscall(SYS_pidfd_getfd, process, descriptor, 0));
    const bool done = copy >= 0 && ::shutdown(copy, SHUT_RDWR) == 0;
    for (const int fd : {copy, process})
        if (fd >= 0)
            ::close(fd);
    return done;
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
        QCOMPARE(refused.received(),
                 QByteArray("{\"code\":\"denied\",\"errorCode\":\"not_allowed\",\"event\":\"stage\"}\n"));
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

    // Whatever comes at the socket, the service listens on at its path and answers its user,
    // without a restart and without growing: strangers holding connections and writing
    // 64 KiB to each as fast as four processes go, under systemd's default limit of 1,024
    // descriptors and under a tight one; allowed clients holding more connections than it
    // has descriptors; its listening socket shut down under it.
    void theServiceGoesOnListening_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<int>("descriptors");  // the service's limit; 0: as it is
        QTest::newRow("refused strangers, 1,024 descriptors") << QStringLiteral("strangers") << 1024;
        QTest::newRow("refused strangers, 128 descriptors") << QStringLiteral("strangers") << 128;
        QTest::newRow("allowed clients past 64 descriptors") << QStringLiteral("allowed crowd") << 64;
        QTest::newRow("its listening socket shut down") << QStringLiteral("shut down") << 0;
    }

    void theServiceGoesOnListening()
    {
        REQUIRE_ROOT();
        QFETCH(QString, trouble);
        QFETCH(int, descriptors);
        ServiceProcess service;
        QVERIFY(startServiceForRoot(service));
        const qint64 peakBefore = peakMemoryKb(service.pid());
        QVERIFY(peakBefore > 0);
        if (descriptors > 0)
            QVERIFY(limitDescriptors(service.pid(), rlim_t(descriptors)));
        if (trouble == QLatin1String("strangers")) {
            RefusedCrowd strangers(service.socketPath(), nobody, {4, 400, 64 * 1024, 0, true});
            strangers.start();
            QTRY_VERIFY_WITH_TIMEOUT(strangers.connectionsMade() > 2000, 20000);
            verifyTheAllowedUserIsAnswered(service.socketPath());  // while they go on
            QTRY_VERIFY_WITH_TIMEOUT(strangers.connectionsMade() > 50000, 60000);
        } else if (trouble == QLatin1String("allowed crowd")) {
            std::vector<std::unique_ptr<RawConnection>> crowd;
            for (int i = 0; i < 80; ++i) {
                crowd.push_back(std::make_unique<RawConnection>(service.socketPath(), ::geteuid()));
                QVERIFY(crowd.back()->isValid());
            }
            QTRY_VERIFY(openDescriptors(service.pid()) >= descriptors);  // out of descriptors
        } else {
            QVERIFY(shutDownListeningSocket(service.pid()));
        }
        QVERIFY(service.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(RawConnection(service.socketPath(), ::geteuid()).isValid(), 5000);
        QVERIFY(isSocket(service.socketPath()));
        verifyTheAllowedUserIsAnswered(service.socketPath());
        const qint64 grown = peakMemoryKb(service.pid()) - peakBefore;
        QVERIFY2(grown < residentBoundKb(16 * 1024),
                 qPrintable(QStringLiteral("the service grew by %1 kB").arg(grown)));
    }

    // Started by hand or by a unit without LimitNOFILE=, the service takes the descriptors
    // its hard limit allows, up to what it wants.
    void theServiceRaisesItsDescriptorLimit()
    {
        REQUIRE_ROOT();
        rlimit own{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &own) == 0);
        const rlimit lowered{qMin<rlim_t>(1024, own.rlim_max), own.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &lowered) == 0);
        ServiceProcess service;
        const bool started = startServiceForRoot(service);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &own) == 0);
        QVERIFY(started);
        QCOMPARE(softDescriptorLimit(service.pid()), qMin<rlim_t>(DescriptorLimit::wanted, own.rlim_max));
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
