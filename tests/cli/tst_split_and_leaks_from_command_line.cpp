// velmora-vpn exclude/include -- COMMAND and leak-check as a terminal runs them, with no
// window: their words and exit codes. The launch meets a systemd of the user's own on the
// session bus (python-dbusmock's, since none runs here), and the test does what systemd does
// with the scope's pid: it moves the process into a cgroup named after the unit; COMMAND
// then runs in it, its arguments untouched. The leak check meets the scripted tunnel service,
// the IP-location stand-in and the leak-check zone's stand-in (port 53 on loopback: root).
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include "app_engine.h"
#include "base/app_settings.h"
#include "dbus_mock_service.h"
#include "fake_tunnel_service.h"
#include "geoip_service.h"
#include "leak_dns_service.h"
#include "program_command.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "test_certificates.h"

namespace {
const QString zone = QStringLiteral("leak.velmora.test");
// A loopback address of this run's own: the stand-in stacks of other tests use port 53 too.
const QString zoneServer = QStringLiteral("127.78.%1.%2").arg(::getpid() / 256 % 256).arg(::getpid() % 254 + 1);

// The provider's configuration: its last line is the endpoint, which follows the chosen server.
QString configuration(const QString &dns)
{
    // One text fills both PrivateKey and PublicKey, so the two keys are no real pair; the form of
    // the configuration is what counts here.
    const QString key = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");
    return QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = 10.77.200.2/32\nDNS = %2\n\n[Peer]\nPublicKey = %1\n"
                          "AllowedIPs = 0.0.0.0/0\nEndpoint = 127.0.0.1:51820")
        .arg(key, dns);
}

// Where cgroup2 is mounted: /sys/fs/cgroup itself, or its "unified" part on a hybrid machine.
QString cgroupRoot()
{
    // The "unified" part is tried first and wins when both paths qualify. Looking for
    // cgroup.procs, not just the directory, tells a mounted cgroup from an ordinary directory of
    // that name.
    for (const char *path : {"/sys/fs/cgroup/unified", "/sys/fs/cgroup"})
        if (QFile::exists(QString::fromLatin1(path) + QStringLiteral("/cgroup.procs")))
            return QString::fromLatin1(path);
    // An empty result makes launchInItsOwnScope skip its rows.
    return {};
}
}  // namespace

class TestSplitAndLeaksFromCommandLine : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    // Filled once in initTestCase and only copied afterwards, so one row's settings don't reach
    // the next.
    QProcessEnvironment m_environment;
    // Must live as long as the tests run, since m_environment carries its origin to the program.
    std::unique_ptr<GeoipService> m_geoip;
    // Made by the first row that asks for name lookups and kept for the later ones, so
    // zoneServer's port is taken once. Stays null when no such row runs.
    std::unique_ptr<LeakDnsService> m_zone;

    // Entries in extra replace those of the same name in m_environment; leakCheckWithoutService
    // relies on this to point the program at another socket.
    CommandRun run(const QStringList &arguments, const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(extra);
        return runCommand(arguments, environment);
    }
    // The configuration with this resolver, and the chosen server whose endpoint it takes.
    void storeConfiguration(const QString &dns, const QString &server = QStringLiteral("127.0.0.1"))
    {
        auto *store = PreferenceStore::instance();
        store->writeText(PrefKey::currentNode, server + QStringLiteral(":51820#1"));
        store->writeText(PrefKey::configKey, configuration(dns));
        // The program is another process reading the same store, so the writes must be finished
        // before it starts.
        store->waitForWrites();
    }

private slots:
    // The order matters: the identity decides which store is opened, and the store must be open
    // before the first configuration is written.
    void initTestCase()
    {
        setApplicationIdentity();  // the program's store, not one named after the test
        m_environment.insert(QStringLiteral("VELMORA_TUNNEL_SOCKET"), m_service.socketPath());
        // The scripted service belongs to this test process, so the uid the program is told to
        // expect is the test's own.
        m_environment.insert(QStringLiteral("VELMORA_TUNNEL_SERVICE_UID"), QString::number(::getuid()));
        m_geoip = std::make_unique<GeoipService>();
        m_environment.insert(QStringLiteral("VELMORA_GEOIP_ORIGIN"), m_geoip->origin());
        m_environment.insert(QStringLiteral("VELMORA_CA_FILE"), TestCertificates::shared().caFile());
        auto *store = PreferenceStore::instance();
        QCoro::waitFor(store->open());
        storeConfiguration(QStringLiteral("127.0.0.1"));
    }

    // Usage errors: each row ends with exit code 2 and one message on stderr. In the last row the
    // command after "--" is fine, but the stray "now" before it is enough to refuse the launch.
    void launchWords_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("no dashes") << QStringList{"exclude", "firefox"} << 2
                                   << "velmora-vpn: exclude takes the command to run after --, and no other "
                                      "argument: velmora-vpn exclude -- firefox";
        QTest::newRow("no command") << QStringList{"include", "--"} << 2
                                    << "velmora-vpn: include takes the command to run after --: velmora-vpn "
                                       "include -- firefox";
        QTest::newRow("another argument") << QStringList{"exclude", "now", "--", "true"} << 2
                                          << "velmora-vpn: exclude takes the command to run after --, and no "
                                             "other argument: velmora-vpn exclude -- firefox";
    }

    // The whole of stderr is compared, apart from white space at its ends, so an additional
    // warning would fail the test too.
    void launchWords()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const CommandRun ran = run(arguments);
        QCOMPARE(ran.exitCode, exitCode);
        QCOMPARE(ran.err.trimmed(), said);
    }

    // No systemd of the user's own on the session bus: said so, nothing run.
    void launchWithoutUserSystemd()
    {
        // The directory is new and empty, so a file "ran" in it could only come from COMMAND
        // having been started.
        QTemporaryDir runtime;
        const CommandRun ran = run({"exclude", "--", "touch", runtime.filePath("ran")});
        QCOMPARE(ran.exitCode, 1);
        // Only the start of the message is fixed; what follows "apart" may differ.
        QVERIFY2(ran.err.startsWith("velmora-vpn: no systemd of your own answers on your session bus, so exclude "
                                    "cannot start touch apart"),
                 qPrintable(ran.said()));
        QVERIFY(!QFile::exists(runtime.filePath("ran")));
    }

    // COMMAND runs in the scope asked for, with its arguments as given (options after "--" are
    // COMMAND's, even those the program has of its own); one that cannot run is said so.
    void launchInItsOwnScope_data()
    {
        // kind is used twice: as the program's subcommand and as part of the unit name the test
        // waits for.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");  // after the cgroup lines
        QTest::addColumn<QString>("err");
        // After sh -c SCRIPT the first word, "sh", becomes $0 and the rest become "$@". The script
        // therefore prints its cgroup lines, then "--json --locale de_DE", which shows that the
        // program took none of these options for itself.
        const QStringList echo{"/bin/sh",  "-c",   "cat /proc/self/cgroup; echo \"$@\"", "sh", "--json",
                               "--locale", "de_DE"};
        QTest::newRow("exclude") << "exclude" << echo << 0 << "--json --locale de_DE\n"
                                 << "";
        QTest::newRow("include") << "include" << echo << 0 << "--json --locale de_DE\n"
                                 << "";
        // The scope is asked for in this row as well, and the test moves the pid before the
        // failure to run is reported. 127 is the code shells use for a command not found.
        QTest::newRow("not runnable") << "exclude" << QStringList{"/nonexistent/program"} << 127 << ""
                                      << "velmora-vpn: cannot run /nonexistent/program: No such file or directory\n";
    }

    void launchInItsOwnScope()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, command);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const QString root = cgroupRoot();
        if (root.isEmpty() || ::geteuid() != 0)
            QSKIP("needs root and a cgroup2 tree, to do systemd's part");
        // A new mock for each row, so a row doesn't wait on an earlier row's call.
        DbusMockService systemd;
        // The template's bus is the system bus; the program finds the same private bus as its session bus.
        const QString started = systemd.start(DbusMockService::Bus::system, QStringLiteral("systemd"),
                                              QStringLiteral("org.freedesktop.systemd1"));
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // setProcessEnvironment replaces the whole environment instead of adding to it, hence the
        // start from the system's own. The later inserts win, with the private bus address last.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(m_environment);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), systemd.address());
        QProcess program;
        program.setProcessEnvironment(environment);
        // Started directly and not through run(), because the test has to act while the program is
        // still running.
        program.start(QStringLiteral(VELMORA_PROGRAM_PATH), QStringList{kind, "--"} + command);
        QVERIFY(program.waitForStarted());

        // systemd's part: the unit asked for gets the pid it names.
        const QRegularExpression asked(
            QStringLiteral("StartTransientUnit \"(app-velmora\\\\x2d%1-[0-9a-f]{16}\\.scope)\" "
                           "\"fail\" .*'PIDs'\\), dbus\\.Array\\(\\[dbus\\.UInt32\\((\\d+)\\)")
                .arg(kind));
        QRegularExpressionMatch match;
        // The log is read again on each try until the call appears. For exclude the name has the
        // form app-velmora\x2dexclude-, 16 hex digits, .scope, where \x2d is literal text,
        // systemd's escape for a dash. Capture 1 is the unit and capture 2 the pid.
        QVERIFY2(QTest::qWaitFor([&] {
                     match = asked.match(QString::fromUtf8(systemd.callLog()));
                     return match.hasMatch();
                 }),
                 systemd.callLog().constData());
        const QString unit = match.captured(1);
        // The pid asked for must be that of the process started above, since that is the one moved
        // into the scope below.
        QCOMPARE(match.captured(2).toLongLong(), program.processId());
        const QString scope = root + QStringLiteral("/velmora-test-%1/").arg(::getpid()) + unit;
        // Set up before mkpath, so a failed check further down still cleans up. The scope goes
        // first, because a cgroup with a child cannot be removed; the kernel's own files in it
        // don't hinder rmdir.
        const auto removeScope = qScopeGuard([&] {
            QDir().rmdir(scope);
            QDir().rmdir(QFileInfo(scope).path());
        });
        QVERIFY(QDir().mkpath(scope));
        // In a cgroup2 tree, making the directory creates the cgroup, and writing a pid to its
        // cgroup.procs moves that process into it.
        QFile procs(scope + QStringLiteral("/cgroup.procs"));
        QVERIFY(procs.open(QIODevice::WriteOnly) && procs.write(QByteArray::number(program.processId())) > 0);
        // QFile buffers the write, so the pid may reach the kernel only when the file is closed.
        // This has to come before the wait for the program's end.
        procs.close();

        QVERIFY(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 20000));
        const QString printed = QString::fromUtf8(program.readAllStandardOutput());
        QCOMPARE(program.exitCode(), exitCode);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err);
        // Any text ends with an empty string, so the row that expects no output needs the separate
        // isEmpty() check.
        QVERIFY2(out.isEmpty() ? printed.isEmpty() : printed.endsWith(out), qPrintable(printed));
        // The slash before and the newline after make the unit the complete last part of a cgroup
        // path, not a piece of a longer name. A command that never ran prints no such line.
        if (exitCode == 0)
            QVERIFY2(printed.contains(u'/' + unit + u'\n'), qPrintable(printed));
    }

    // said holds the first lines of the output in order. outside is given to the service's reply
    // both as the tcp probe's count and as the total.
    void leakCheckWords_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("outside");
        QTest::addColumn<QString>("dns");     // the tunnel's resolver in its configuration; empty: no zone
        QTest::addColumn<QString>("server");  // the chosen server's address
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("not connected") << "disconnected" << 0 << ""
                                       << "127.0.0.1" << 1
                                       << QStringList{"Connect first: the leak check needs the VPN to be up."};
        QTest::newRow("clean") << "connected" << 0 << ""
                               << "127.0.0.1" << 0
                               << QStringList{"No leaks found: your traffic goes through the VPN.",
                                              "The tunnel service's test traffic stayed inside the VPN.",
                                              "Websites see the VPN's address (127.0.0.1)."};
        // The address matches the server's here, so this row shows that escaped probes alone make
        // a leak.
        QTest::newRow("probes got out")
            << "connected" << 3 << ""
            << "127.0.0.1" << 1
            << QStringList{"Leak found: some traffic goes around the VPN.",
                           "3 test packets of the tunnel service left outside the VPN.",
                           "Websites see the VPN's address (127.0.0.1).",
                           "Disconnect and connect again, turn on \"Block connections without VPN\", and close any "
                           "other VPN program. If it stays, save a diagnostics report for support."};
        QTest::newRow("name lookups through the tunnel's resolver")
            << "connected" << 0 << "127.0.0.1"
            << "127.0.0.1" << 0
            << QStringList{"No leaks found: your traffic goes through the VPN.",
                           "The tunnel service's test traffic stayed inside the VPN.",
                           "Websites see the VPN's address (127.0.0.1).",
                           "Name lookups go through the VPN's resolver (127.0.0.1)."};
        QTest::newRow("name lookups around it")
            << "connected" << 0 << "10.64.0.1"
            << "127.0.0.2" << 1
            << QStringList{"Leak found: some traffic goes around the VPN.",
                           "The tunnel service's test traffic stayed inside the VPN.",
                           "Websites see the address 127.0.0.1, which is not the VPN server's. Your provider may use "
                           "another exit address.",
                           "Name lookups go through a resolver outside the VPN (127.0.0.1).",
                           "Disconnect and connect again, turn on \"Block connections without VPN\", and close any "
                           "other VPN program. If it stays, save a diagnostics report for support."};
    }

    void leakCheckWords()
    {
        QFETCH(QString, stage);
        QFETCH(int, outside);
        QFETCH(QString, dns);
        QFETCH(QString, server);
        QFETCH(int, exitCode);
        QFETCH(QStringList, said);
        QProcessEnvironment extra;
        // A row without a resolver leaves both zone variables unset by this test and needs no
        // root.
        if (!dns.isEmpty()) {
            if (::geteuid() != 0)
                QSKIP("the zone's stand-in listens on port 53: root");
            if (!m_zone)
                m_zone = std::make_unique<LeakDnsService>(
                    LeakDnsService::Options{.address = QHostAddress(zoneServer), .zone = zone});
            QVERIFY2(m_zone->isListening(), qPrintable(m_zone->errorString()));
            extra.insert(QStringLiteral("VELMORA_LEAK_CHECK_ZONE"), zone);
            extra.insert(QStringLiteral("VELMORA_LEAK_CHECK_DNS"), zoneServer);
        }
        // The configuration needs a DNS line even in rows without a zone, so those get 10.64.0.1.
        storeConfiguration(dns.isEmpty() ? QStringLiteral("10.64.0.1") : dns, server);
        m_service.sendStage(stage);
        // For three escaped packets the reply lists tcp 3 and dns 0, with a total of 3. It must be
        // in place before the program runs and asks for it.
        m_service.leakCheck = {{"probes",
                                QJsonArray{QJsonObject{{"name", "tcp"}, {"outside", outside}},
                                           QJsonObject{{"name", "dns"}, {"outside", 0}}}},
                               {"outside", outside}};
        const CommandRun ran = run({"leak-check"}, extra);
        QCOMPARE(ran.exitCode, exitCode);
        // Only as many lines as the row names are compared, so more may follow; fewer lines than
        // that fail.
        QCOMPARE(ran.lines().mid(0, said.size()), said);
        if (stage != u"connected")
            return;  // nothing was checked, nothing kept
        // Kept for the diagnostics report, in the same words.
        QFile kept(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                   + QStringLiteral("/leak-check.txt"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(kept.readAll()).contains(said.first()));
        // The mask keeps just the two read bits, and both must be off: neither the group nor
        // others may read the kept result.
        QCOMPARE(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    void leakCheckForScripts()
    {
        storeConfiguration(QStringLiteral("10.64.0.1"));
        m_service.sendStage(QStringLiteral("connected"));
        m_service.leakCheck = {{"probes", QJsonArray{QJsonObject{{"name", "udp"}, {"outside", 2}}}}, {"outside", 2}};
        const CommandRun ran = run({"leak-check", "--json"});
        QCOMPARE(ran.exitCode, 1);
        const QJsonObject data = ran.json().value("data").toObject();
        QCOMPARE(data.value("verdict").toString(), QStringLiteral("leak"));
        QCOMPARE(data.value("probes").toObject().value("outside").toInt(), 2);
        QCOMPARE(data.value("address").toObject().value("seen").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(data.value("address").toObject().value("server").toString(), QStringLiteral("127.0.0.1"));
        // This run is given no zone variables, so the lookups are reported as not asked instead of
        // as passed.
        QCOMPARE(data.value("dns").toObject().value("answer").toString(), QStringLiteral("not asked"));
    }

    // The socket path replaces the scripted service's for this run only. Exit code 4 keeps a
    // service that can't be reached apart from a leak, 1, and from wrong usage, 2.
    void leakCheckWithoutService()
    {
        QProcessEnvironment elsewhere;
        elsewhere.insert(QStringLiteral("VELMORA_TUNNEL_SOCKET"), QStringLiteral("/nonexistent/tunnel.sock"));
        const CommandRun ran = run({"leak-check"}, elsewhere);
        QCOMPARE(ran.exitCode, 4);
        QCOMPARE(ran.err.trimmed(), QStringLiteral("the tunnel service is not running"));
    }

    void leakCheckTakesNoArguments()
    {
        const CommandRun ran = run({"leak-check", "now"});
        QCOMPARE(ran.exitCode, 2);
        QCOMPARE(ran.err.trimmed(), QStringLiteral("leak-check takes no arguments"));
    }
};

// The macro creates the application object before the test object, so m_service is constructed
// with an application already in place.
QTEST_MAIN(TestSplitAndLeaksFromCommandLine)
#include "tst_split_and_leaks_from_command_line.moc"
