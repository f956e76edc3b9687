// velmora-vpn <command> and --import FILE as a script or a user in a terminal runs them: a
// process of its own, no display, against a scripted tunnel service; first with no window, then
// with the window open (which carries the commands out and shows them); and against the real
// service for a user it does not serve.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QtTest>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "app_engine.h"
#include "app_locale.h"
#include "app_services.h"
#include "base/app_settings.h"
#include "command_line.h"
#include "debug_log_reader.h"
#include "fake_tunnel_service.h"
#include "leak_protection_settings.h"
#include "platform/single_instance.h"
#include "program_command.h"
#include "program_window.h"
#include "quick_items.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "tunnel_protocol.h"
#include "tunnel_rig.h"
#include "vpn_connection.h"
#include "window_driver.h"

// The VelmoraPlugin QML module is linked in statically, so this reference is what keeps the linker
// from dropping it; the window test loads its pages from there.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
const QString someKey = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");
// The single arg() call fills both %1 places, so one key stands as PrivateKey and as PublicKey.
// Port 51820 belongs to none of the ten servers (51821 to 51830), so a configuration sent with
// this Endpoint unchanged cannot pass for one made for a chosen server.
const QString providerConfiguration
    = QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = 10.77.201.2/32\n\n[Peer]\nPublicKey = %1\n"
                     "AllowedIPs = 0.0.0.0/0\nEndpoint = 192.0.2.1:51820\n")
          .arg(someKey);

QStringList tenServers()
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("192.0.2.%1:%2").arg(i).arg(51820 + i);
    return lines;
}

using Run = CommandRun;

// What the store says now, read afresh from its file as the next run would.
QString storedText(const QString &key)
{
    // A local object rather than PreferenceStore::instance(): the value was written by another
    // process, and the test's own instance was opened before that. The open is a coroutine and has
    // to be finished before the read.
    PreferenceStore store;
    QCoro::waitFor(store.open());
    return store.readText(key);
}

// The same fresh read for a key that holds a list; the import tests count the user's own servers
// with it before and after a run.
QStringList storedList(const QString &key)
{
    PreferenceStore store;
    QCoro::waitFor(store.open());
    return store.readList(key);
}

// A configuration of the user's own, as wg-quick writes one.
QByteArray ownConfiguration(const QByteArray &privateKey = QByteArray(32, '\x11').toBase64())
{
    return "[Interface]\nPrivateKey = " + privateKey + "\nAddress = 10.77.200.2/32\n\n[Peer]\nPublicKey = "
        + QByteArray(32, '\x22').toBase64() + "\nAllowedIPs = 0.0.0.0/0\nEndpoint = 192.0.2.7:51820\n";
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // A short or failed write counts as failure too, since write() returns the number of bytes
    // taken, or -1. The file is closed when the function returns, so a process started afterwards
    // reads the whole contents.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}
}  // namespace

// The slots run in the order they are declared and build on each other: they share one scripted
// service, whose list of requests keeps growing, and one preference store on disk, which the
// started processes change as well. Tests that count requests or entries therefore either compare
// with a count taken just before, or rely on exactly the runs that came earlier. A slot moved or
// inserted ahead of others can change what those find.
class TestCommandLine : public QObject
{
    Q_OBJECT

public:
    // What the configuration file given to --import is.
    enum class Given { aFile, aPipe, nothing };
    // Makes the enumerators known to the meta-object system; the import table uses the type as a
    // column.
    Q_ENUM(Given)

private:
    // Lives in this process and answers from its event loop, so it can only reply while that loop
    // runs. runCommand() waits with QTest::qWaitFor for that reason; a blocking wait for the
    // process would leave the command without an answer until it timed out.
    FakeTunnelService m_service;
    // Laid over the system environment by runCommand() after the display variables were removed,
    // so whatever is inserted here wins. Tests that need a different service or session change a
    // copy, which keeps the other runs unaffected.
    QProcessEnvironment m_environment;
    // Set: the scripted service takes a start and then reports this failure, as the real one
    // does when the bring-up fails.
    std::optional<std::pair<TunnelProtocol::ErrorCode, QString>> m_bringUpFails;

    // An empty folder leaves the process in the test's own working directory; the import tests
    // pass one because they name their file by a relative path.
    Run run(const QStringList &arguments, const QString &folder = {})
    {
        return runCommand(arguments, m_environment, folder);
    }

private slots:
    void initTestCase()
    {
        setApplicationIdentity();  // the program's store, not one named after the test
        m_environment.insert(QStringLiteral("VELMORA_TUNNEL_SOCKET"), m_service.socketPath());
        // The scripted service runs inside the test, so the user it belongs to is the one running
        // the test.
        m_environment.insert(QStringLiteral("VELMORA_TUNNEL_SERVICE_UID"), QString::number(::getuid()));
        // The scripted service brings a tunnel up and down as the real one reports it.
        connect(&m_service, &FakeTunnelService::requestReceived, this, [this] {
            // Takes the newest recorded request, so the service must have stored it before it
            // emits the signal. Methods other than start and stop cause no stage change here.
            const QString method = m_service.requests.last().method;
            if (method == u"start" && m_bringUpFails) {
                // The error is sent between the two stages: by the time "disconnected" arrives,
                // the reason has already been given, and the command can report it instead of a
                // bare disconnect.
                m_service.sendStage(QStringLiteral("prepare"));
                m_service.sendError(m_bringUpFails->second, m_bringUpFails->first);
                m_service.sendStage(QStringLiteral("disconnected"));
            } else if (method == u"start") {
                m_service.sendStage(QStringLiteral("connecting"));
                m_service.sendStage(QStringLiteral("connected"));
            } else if (method == u"stop") {
                m_service.sendStage(QStringLiteral("disconnected"));
            }
        });
        // The figures the status tests expect in two forms. As text, 3725000 ms is 3725 s, or
        // 1:02:05, 2097152 bytes are 2.0 MB and 1024 bytes are 1.0 kB; in JSON the byte counts and
        // seconds come as plain numbers.
        m_service.status = {{TunnelProtocol::Status::upMs, 3725000},
                            {TunnelProtocol::Status::rxBytes, 2097152},
                            {TunnelProtocol::Status::txBytes, 1024},
                            {TunnelProtocol::Status::handshakeAgeSec, 7},
                            {TunnelProtocol::Status::dataPlane, QStringLiteral("kernel WireGuard")}};
        auto *store = PreferenceStore::instance();
        QCoro::waitFor(store->open());
        store->writeList(PrefKey::serverList, tenServers());
        store->writeText(PrefKey::configKey, providerConfiguration);
        // The commands run as separate processes and read the store from its file, so the writes
        // have to be on disk before the first one starts.
        store->waitForWrites();
    }

    void helpAndVersionNeedNoDisplay()
    {
        const Run help = run({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.contains(QStringLiteral("connect [SERVER]")), qPrintable(help.out));
        // Ties the help text to the exit code that a connect without a server or without a
        // provider configuration really ends with, as checked further down.
        QVERIFY(help.out.contains(QStringLiteral("5  no configuration")));
        const Run version = run({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(version.out.startsWith(QStringLiteral("velmora-vpn ")), qPrintable(version.out));
    }

    // With no window: each command, the lines it prints and its exit code, in the order a
    // user would type them; the scripted service sees what was asked.
    void withoutTheWindow_data()
    {
        // The rows share their state and cannot be reordered or run singly: "connect 3" brings the
        // tunnel up and stores the choice that the following rows mark, report and find already
        // connected.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");  // whole lines of its output (standard error on failure)
        const QString chosen3 = QStringLiteral("Server: #3#51823#3 (premium, 192.0.2.3:51823#3)");
        const QString chosen9 = QStringLiteral("Server: #9#51829#9 (free, 192.0.2.9:51829#9)");
        QTest::newRow("status, nothing chosen")
            << QStringList{QStringLiteral("status")} << 0
            << QStringList{QStringLiteral("Stage: disconnected"), QStringLiteral("Server: none chosen")};
        // The provider configuration is in the store from initTestCase(), so what is missing here
        // is the choice of a server alone; exit code 5 covers both cases.
        QTest::newRow("connect without a server")
            << QStringList{QStringLiteral("connect")} << 5
            << QStringList{QStringLiteral("no server is chosen: name one (velmora-vpn servers lists them)")};
        // Three of the ten rows stand for the list. They cover both groups and the step from one
        // to two digits, where number and label have to stay aligned in their columns.
        QTest::newRow("servers, none chosen")
            << QStringList{QStringLiteral("servers")} << 0
            << QStringList{QStringLiteral("   1 #1#51821#1       premium  192.0.2.1:51821#1"),
                           QStringLiteral("   8 #8#51828#8       free     192.0.2.8:51828#8"),
                           QStringLiteral("  10 #10#51830#10     free     192.0.2.10:51830#10")};
        // One past the end of the list. It counts as a usage error (2), not as a missing
        // configuration (5), and must not reach the service: the number of starts is checked after
        // the table.
        QTest::newRow("connect 11") << QStringList{QStringLiteral("connect"), QStringLiteral("11")} << 2
                                    << QStringList{QStringLiteral("no server 11 (velmora-vpn servers lists them)")};
        QTest::newRow("connect 3") << QStringList{QStringLiteral("connect"), QStringLiteral("3")} << 0
                                   << QStringList{QStringLiteral("connected"), chosen3};
        // The asterisk takes the first column of the chosen row, and the neighbours on both sides
        // show that the mark is on that row and that the columns do not shift.
        QTest::newRow("servers, the chosen one marked")
            << QStringList{QStringLiteral("servers")} << 0
            << QStringList{QStringLiteral("   2 #2#51822#2       premium  192.0.2.2:51822#2"),
                           QStringLiteral("*  3 #3#51823#3       premium  192.0.2.3:51823#3"),
                           QStringLiteral("   4 #4#51824#4       premium  192.0.2.4:51824#4")};
        // With no server named, the stored choice is used. As the tunnel to it is already up, this
        // succeeds without a second start request, which the count of two starts later confirms.
        QTest::newRow("connected again") << QStringList{QStringLiteral("connect")} << 0
                                         << QStringList{QStringLiteral("already connected"), chosen3};
        QTest::newRow("status, connected") << QStringList{QStringLiteral("status")} << 0
                                           << QStringList{QStringLiteral("Stage: connected"),
                                                          chosen3,
                                                          QStringLiteral("Data plane: kernel WireGuard"),
                                                          QStringLiteral("Connected for: 1:02:05"),
                                                          QStringLiteral("Last handshake: 7 s ago"),
                                                          QStringLiteral("Received: 2.0 MB, sent: 1.0 kB")};
        // The label selects a server just as its number does. The tunnel to server 3 is still up
        // at this point, so this is also a switch from one server to another, and it causes the
        // second start.
        QTest::newRow("connect by label") << QStringList{QStringLiteral("connect"), QStringLiteral("#9#51829#9")} << 0
                                          << QStringList{QStringLiteral("connected"), chosen9};
        QTest::newRow("disconnect") << QStringList{QStringLiteral("disconnect")} << 0
                                    << QStringList{QStringLiteral("disconnected")};
        // Asking for a state that already holds is no error, so a script can disconnect without
        // checking the status first.
        QTest::newRow("disconnect again")
            << QStringList{QStringLiteral("disconnect")} << 0 << QStringList{QStringLiteral("not connected")};
        QTest::newRow("firewall") << QStringList{QStringLiteral("firewall")} << 0
                                  << QStringList{QStringLiteral("Allow local network: on"),
                                                 QStringLiteral("Block connections without VPN: off")};
        // Both switches differ from the defaults shown in the row before, so each printed line
        // proves a change. The values stay in the store, and the window test later turns local
        // network access back on.
        QTest::newRow("firewall set") << QStringList{QStringLiteral("firewall"), QStringLiteral("--allow-lan"),
                                                     QStringLiteral("off"), QStringLiteral("--block-without-vpn"),
                                                     QStringLiteral("on")}
                                      << 0
                                      << QStringList{QStringLiteral("firewall set"),
                                                     QStringLiteral("Allow local network: off"),
                                                     QStringLiteral("Block connections without VPN: on")};
        // A refused value must leave the setting as it was. Were "maybe" taken for on, the last
        // firewall request seen by the service would allow the local network, and the next test
        // expects it not to.
        QTest::newRow("firewall, bad switch")
            << QStringList{QStringLiteral("firewall"), QStringLiteral("--allow-lan"), QStringLiteral("maybe")} << 2
            << QStringList{QStringLiteral("--allow-lan takes on or off")};
        QTest::newRow("status with an argument") << QStringList{QStringLiteral("status"), QStringLiteral("now")} << 2
                                                 << QStringList{QStringLiteral("status takes no arguments")};
        QTest::newRow("no such command") << QStringList{QStringLiteral("conect")} << 2
                                         << QStringList{QStringLiteral(
                                                "velmora-vpn: not a command: conect (velmora-vpn --help lists them)")};
    }
    void withoutTheWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        const Run result = run(arguments);
        // The exit code comes first because lines() depends on it: it splits standard output for 0
        // and standard error for anything else.
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.said()));
        // Each expected line has to occur as a whole line, spacing included, but further lines and
        // their order are not checked.
        for (const QString &line : lines)
            QVERIFY2(result.lines().contains(line), qPrintable(line + QStringLiteral(" not in:\n") + result.said()));
    }

    // What the table's runs left with the service and in the store.
    void theServiceAndTheStoreSawIt()
    {
        const auto starts = m_service.requestsFor(QStringLiteral("start"));
        // One for "connect 3" and one for "connect by label". The repeated connect and the refused
        // one add nothing, so this holds only when the whole table has run before.
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[0].arguments.value(QStringLiteral("serverAddress")).toString(),
                 QStringLiteral("192.0.2.3:51823#3"));
        QVERIFY(starts[0]
                    .arguments.value(QStringLiteral("wgQuickConfig"))
                    .toString()
                    .contains(QStringLiteral("Endpoint = 192.0.2.3:51823")));
        QCOMPARE(starts[1].arguments.value(QStringLiteral("serverAddress")).toString(),
                 QStringLiteral("192.0.2.9:51829#9"));
        const auto firewall = m_service.requestsFor(QStringLiteral("firewall"));
        // Guards the calls to last() below, which need at least one request.
        QVERIFY(!firewall.isEmpty());
        QCOMPARE(firewall.last().arguments.value(QStringLiteral("allowLocalNetwork")).toBool(), false);
        QCOMPARE(firewall.last().arguments.value(QStringLiteral("blockWithoutTunnel")).toBool(), true);
        // The choice was written by the process that connected, so finding it here shows it
        // outlives that run.
        QCOMPARE(storedText(PrefKey::currentNode), QStringLiteral("192.0.2.9:51829#9"));
        QCOMPARE(storedText(PrefKey::blockWithoutTunnel), QStringLiteral("true"));
    }

    void jsonIsMachineReadable()
    {
        const Run connected = run({QStringLiteral("connect"), QStringLiteral("2"), QStringLiteral("--json")});
        QCOMPARE(connected.exitCode, 0);
        QCOMPARE(connected.json().value(QStringLiteral("exitCode")).toInt(), 0);
        // The option stands before the command here and after it elsewhere; both orders have to
        // work.
        const Run status = run({QStringLiteral("--json"), QStringLiteral("status")});
        const QJsonObject data = status.json().value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("stage")).toString(), QStringLiteral("connected"));
        QCOMPARE(data.value(QStringLiteral("server")).toObject().value(QStringLiteral("group")).toString(),
                 QStringLiteral("premium"));
        const QJsonObject figures = data.value(QStringLiteral("figures")).toObject();
        QCOMPARE(figures.value(QStringLiteral("receivedBytes")).toInteger(), 2097152);
        QCOMPARE(figures.value(QStringLiteral("lastHandshakeSeconds")).toInteger(), 7);
        const Run servers = run({QStringLiteral("servers"), QStringLiteral("--json")});
        const QJsonArray list
            = servers.json().value(QStringLiteral("data")).toObject().value(QStringLiteral("servers")).toArray();
        QCOMPARE(list.size(), 10);
        // Index 1 is server 2, the one just connected: the command line counts from 1, the array
        // from 0.
        QVERIFY(list[1].toObject().value(QStringLiteral("current")).toBool());
        // Numbers start at 1, so 0 is refused like 11 is. The JSON object is read from standard
        // output, where it has to appear on failure as well, with the same code the process ends
        // with.
        const Run refused = run({QStringLiteral("connect"), QStringLiteral("0"), QStringLiteral("--json")});
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(refused.json().value(QStringLiteral("exitCode")).toInt(), 2);
        QVERIFY(!refused.json().value(QStringLiteral("message")).toString().isEmpty());
        // Leaves the tunnel down for the tests that follow.
        QCOMPARE(run({QStringLiteral("disconnect")}).exitCode, 0);
    }

    void noServiceAndNoConfiguration()
    {
        QProcessEnvironment nowhere = m_environment;
        nowhere.insert(QStringLiteral("VELMORA_TUNNEL_SOCKET"), QStringLiteral("/nonexistent/tunnel.sock"));
        // Server 4 exists and can be chosen, so the exit code 4 comes from the unreachable service
        // and not from the arguments.
        for (const QStringList &arguments :
             {QStringList{QStringLiteral("status")}, QStringList{QStringLiteral("connect"), QStringLiteral("4")}}) {
            const Run result = runCommand(arguments, nowhere);
            QVERIFY2(result.exitCode == 4, qPrintable(arguments.join(u' ') + u' ' + result.err));
            QVERIFY2(result.err.contains(QStringLiteral("not running")), qPrintable(result.err));
        }
        // A provider's server needs the provider's configuration, which the window fetches.
        auto *store = PreferenceStore::instance();
        store->writeText(PrefKey::configKey, QString());
        store->waitForWrites();
        const Run result = run({QStringLiteral("connect"), QStringLiteral("1")});
        // Put back before the result is checked: a failing QCOMPARE returns from the function at
        // once, and the later tests would then run without a configuration.
        store->writeText(PrefKey::configKey, providerConfiguration);
        store->waitForWrites();
        QCOMPARE(result.exitCode, 5);
        QVERIFY2(result.err.contains(QStringLiteral("no configuration from the provider")), qPrintable(result.err));
    }

    // The service's own rule holds for the command line as for the window.
    void aUserTheServiceDoesNotServeIsRefused()
    {
        // Declared before the rig, so the folder with the socket is removed after the rig is gone.
        QTemporaryDir folder;
        const QString socket = folder.filePath(QStringLiteral("tunnel.sock"));
        TunnelRig rig(socket);
        // The list of served users holds just the uid after the test's own, so the caller is a
        // stranger to this service.
        VERIFY_NO_ERROR(rig.startService({QString::number(::getuid() + 1)}));
        QProcessEnvironment elsewhere = m_environment;
        elsewhere.insert(QStringLiteral("VELMORA_TUNNEL_SOCKET"), socket);
        for (const QStringList &arguments :
             {QStringList{QStringLiteral("status")}, QStringList{QStringLiteral("connect"), QStringLiteral("1")}}) {
            const Run result = runCommand(arguments, elsewhere);
            QVERIFY2(result.exitCode == 3, qPrintable(arguments.join(u' ') + u' ' + result.err));
        }
        // The exit code alone would not show how far the connect got; the service's log shows that
        // no start was requested.
        QVERIFY(!rig.service().log().contains("start requested"));
    }

    // Why a connect did not work, in the window's words (in English): the kind of failure the
    // service named, or a service of another version than the program's.
    void aFailedConnectSaysWhyInWords_data()
    {
        // Columns hold plain integers, with -1 as "no failure scripted", which the test turns back
        // into an error code. The expected text is a fixed opening, the sentence for that kind of
        // failure and, where there was one, the message the service sent.
        QTest::addColumn<int>("protocolVersion");
        QTest::addColumn<int>("code");  // the bring-up's failure; -1 for none
        QTest::addColumn<QString>("said");
        const QString notUp = QStringLiteral("the tunnel did not come up: ");
        QTest::newRow("firewall not set up")
            << TunnelProtocol::version << int(TunnelProtocol::ErrorCode::firewallFailed)
            << notUp
                + QStringLiteral("The firewall that keeps traffic from leaking could not be set up, so no tunnel "
                                 "was made: the service's own words");
        QTest::newRow("no wireguard-go")
            << TunnelProtocol::version << int(TunnelProtocol::ErrorCode::wireguardMissing)
            << notUp
                + QStringLiteral(
                    "WireGuard could not be started (is wireguard-go installed?): the service's own words");
        // One version ahead of the program. The service would bring the tunnel up if asked, so a
        // failure here can only come from the version comparison.
        QTest::newRow("a service of another version") << TunnelProtocol::version + 1 << -1
                                                      << notUp
                + QStringLiteral("The tunnel service is a different version from this program, probably after an "
                                 "update: quit Velmora VPN and start it again, or restart the computer");
    }
    void aFailedConnectSaysWhyInWords()
    {
        QFETCH(int, protocolVersion);
        QFETCH(int, code);
        QFETCH(QString, said);
        m_service.protocolVersion = protocolVersion;
        if (code >= 0)
            m_bringUpFails.emplace(TunnelProtocol::ErrorCode(code), QStringLiteral("the service's own words"));
        // Earlier tests have left start requests behind, so only growth from this count says
        // anything about this run.
        const qsizetype startsBefore = m_service.requestsFor(QStringLiteral("start")).size();
        const Run result = run({QStringLiteral("connect"), QStringLiteral("5")});
        // The service is shared with the later tests, and a check that fails leaves the function
        // at once; both settings are therefore reset before the first check.
        m_service.protocolVersion = TunnelProtocol::version;
        m_bringUpFails.reset();
        QVERIFY2(result.exitCode == 1, qPrintable(result.said()));
        QVERIFY2(result.lines().contains(said), qPrintable(result.said()));
        // Another version is never sent the configuration.
        QCOMPARE(m_service.requestsFor(QStringLiteral("start")).size() > startsBefore, code >= 0);
    }

    // A connect that failed leaves the tunnel wanted at the service (it goes on blocking);
    // `disconnect` says there is nothing connected and still tells the service it is over.
    void aDisconnectAfterAFailedConnectEndsTheWantedTunnel()
    {
        m_bringUpFails.emplace(TunnelProtocol::ErrorCode::firewallFailed, QStringLiteral("refused"));
        const Run failed = run({QStringLiteral("connect"), QStringLiteral("5")});
        // Cleared before anything is checked, so that a failure here does not make later connects
        // fail too.
        m_bringUpFails.reset();
        QVERIFY2(failed.exitCode == 1, qPrintable(failed.said()));
        const qsizetype stopsBefore = m_service.requestsFor(QStringLiteral("stop")).size();
        const Run result = run({QStringLiteral("disconnect")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.said()));
        QVERIFY2(result.lines().contains(QStringLiteral("not connected")), qPrintable(result.said()));
        // The count from before the run is needed because earlier disconnects sent stops as well.
        // Printing "not connected" and returning early without this request would leave the
        // service blocking.
        QVERIFY(m_service.requestsFor(QStringLiteral("stop")).size() > stopsBefore);
    }

    // --import from a terminal with no window: the file goes into the store as a drop onto
    // the window puts it there, or is refused with the reason; never a platform plugin.
    void anImportFromATerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");  // "home.conf" is in the folder the run starts in
        QTest::addColumn<Given>("given");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("environment");  // NAME=VALUE beside the terminal's
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        const QStringList plain{QStringLiteral("--import"), QStringLiteral("home.conf")};
        const QString usage = QStringLiteral(
            "velmora-vpn: --import takes one WireGuard configuration file, and no other option but --json");
        QTest::newRow("a configuration") << plain << Given::aFile << ownConfiguration() << QStringList() << 0
                                         << QStringLiteral("Added home");
        // Names a real platform while no display is set. A run that tried to load it could not
        // start, so success shows that the import gets by without one.
        QTest::newRow("as --import=FILE, on xcb")
            << QStringList{QStringLiteral("--import=home.conf")} << Given::aFile << ownConfiguration()
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")} << 0 << QStringLiteral("Added home");
        // In base64, 31 and 32 bytes both take 44 characters, so the length of the text gives
        // nothing away; the key has to be decoded to be refused.
        QTest::newRow("a private key of 31 bytes")
            << plain << Given::aFile << ownConfiguration(QByteArray(31, '\x11').toBase64()) << QStringList() << 1
            << QStringLiteral(
                   "Not a usable WireGuard configuration: line 2: PrivateKey is not a base64-encoded 32-byte key");
        QTest::newRow("no such file") << plain << Given::nothing << QByteArray() << QStringList() << 1
                                      << QStringLiteral("The file cannot be read: No such file or directory");
        // Opening a pipe would wait for a writer for ever.
        QTest::newRow("a pipe") << plain << Given::aPipe << QByteArray() << QStringList() << 1
                                << QStringLiteral("The file cannot be read: not a regular file");
        // The private key would live only as long as the run.
        QTest::newRow("no keystore") << plain << Given::aFile << ownConfiguration()
                                     << QStringList{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent")}
                                     << 1
                                     << QStringLiteral("not added: the configuration holds a private key, and no "
                                                       "keystore (Secret Service) answers to keep it sealed");
        QTest::newRow("no file named") << QStringList{QStringLiteral("--import")} << Given::nothing << QByteArray()
                                       << QStringList() << 2 << usage;
        // The file is there and valid, so the extra option alone causes the refusal, and nothing
        // may be stored.
        QTest::newRow("with a window's option") << plain + QStringList{QStringLiteral("--hidden")} << Given::aFile
                                                << ownConfiguration() << QStringList() << 2 << usage;
    }
    void anImportFromATerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Given, given);
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, environment);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("home.conf"));
        // For Given::nothing the path stays unused, which gives the row for a missing file its
        // error.
        if (given == Given::aFile)
            QVERIFY(writeFile(path, contents));
        if (given == Given::aPipe)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QProcessEnvironment terminal = m_environment;
        // Splits at the first equals sign only, since a value may hold more of them:
        // DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent becomes that name and the value
        // unix:path=/nonexistent.
        for (const QString &setting : environment)
            terminal.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        const qsizetype before = storedList(PrefKey::ownServers).size();

        const Run result = runCommand(arguments, terminal, folder.path());
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.said()));
        QVERIFY2(result.lines().contains(line), qPrintable(result.said()));
        // The store is not emptied between rows, so the count is relative: one more entry after
        // success, the same number after a refusal. Two rows import the same contents under the
        // same name, and each of them has to add an entry.
        QCOMPARE(storedList(PrefKey::ownServers).size(), before + (exitCode == 0 ? 1 : 0));
    }

    // A later `servers` lists what an import kept, under the file's name as it is.
    void anImportedServerIsListed()
    {
        QTemporaryDir folder;
        // The %1 is part of the file name. Text built by QString::arg() could take it for a
        // placeholder and replace it, which the comparisons with the name below would show.
        QVERIFY(writeFile(folder.filePath(QStringLiteral("home %1.conf")), ownConfiguration()));
        const Run imported = run({QStringLiteral("--import"), QStringLiteral("home %1.conf"), QStringLiteral("--json")},
                                 folder.path());
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.said()));
        const QJsonObject server
            = imported.json().value(QStringLiteral("data")).toObject().value(QStringLiteral("server")).toObject();
        QCOMPARE(server.value(QStringLiteral("name")).toString(), QStringLiteral("home %1"));
        const QString entry = server.value(QStringLiteral("entry")).toString();
        QVERIFY2(entry.startsWith(QStringLiteral("own:")), qPrintable(entry));

        const Run listed = run({QStringLiteral("servers")});
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.said()));
        QVERIFY2(listed.lines().contains(QStringLiteral("My servers:")), qPrintable(listed.said()));
        // The entry is appended with + because arg() would replace the %1 in the name. Five blanks
        // stand where provider servers have their mark and number, and the name is padded to the
        // same 17 columns as a label: 7 characters and 10 blanks.
        QVERIFY2(listed.lines().contains(QStringLiteral("     home %1          ") + entry), qPrintable(listed.said()));
    }

    // With the window open the command line hands each command to it: the window's own
    // connection carries it out, and the page shows it.
    void theOpenWindowCarriesItOut()
    {
        // The window runs inside the test and does not get the environment built for the started
        // processes, so it is pointed at the scripted service through the settings. This has to be
        // done before the window starts; the locale fixes the language of the texts compared
        // below.
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_service.socketPath());
        AppSettings::instance().set(AppSettings::Key::TunnelServiceUid, QString::number(::getuid()));
        AppLocale::instance()->install();
        QQmlApplicationEngine engine;
        WindowDriver driver;
        QQuickWindow *window = startProgramWindow(engine, driver);
        QVERIFY(window);
        home()->switchTab(0);
        std::unique_ptr<SingleInstance> instance(SingleInstance::create(nullptr));
        // The test has to hold the single instance before it can serve commands; with any other
        // outcome the runs below would not be handed to this window.
        QCOMPARE(instance->claim({}), SingleInstance::Outcome::running);
        CommandLine::serve(instance.get(), AppServices::current()->vpn());

        const Run connected = run({QStringLiteral("connect"), QStringLiteral("5")});
        QVERIFY2(connected.exitCode == 0, qPrintable(connected.err));
        // The page's own state changes although the command ran in another process, which shows
        // that the window did the work.
        QCOMPARE(home()->currentNode(), QStringLiteral("192.0.2.5:51825#5"));
        // The text follows the connection through the event loop and may lag behind the end of the
        // command, so the comparison is repeated until it holds or times out.
        QTRY_COMPARE(driver.textOf(QStringLiteral("statusText")), QStringLiteral("VPN is connected"));
        QVERIFY(debugLogText().contains(QStringLiteral("the command line asked: connect")));

        const Run status = run({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(status.exitCode, 0);
        const QJsonObject server
            = status.json().value(QStringLiteral("data")).toObject().value(QStringLiteral("server")).toObject();
        QCOMPARE(server.value(QStringLiteral("entry")).toString(), QStringLiteral("192.0.2.5:51825#5"));

        const Run disconnected = run({QStringLiteral("disconnect")});
        QVERIFY2(disconnected.exitCode == 0, qPrintable(disconnected.err));
        QTRY_COMPARE(driver.textOf(QStringLiteral("statusText")), QStringLiteral("VPN is disconnected"));
        QCOMPARE(run({QStringLiteral("firewall"), QStringLiteral("--allow-lan"), QStringLiteral("on")}).exitCode, 0);
        // The table above left this setting off, so true here means that the command reached the
        // window's own connection object and not just the store.
        QVERIFY(AppServices::current()->vpn()->leakProtection()->allowLocalNetwork());

        // An import from a terminal in another folder: the open server list shows it at once.
        QVERIFY(driver.click(QStringLiteral("currentServer")));
        // The list has to be open before the import starts, otherwise it would be filled from the
        // store on opening and would prove nothing about a live update.
        QVERIFY(driver.waitForPage(QStringLiteral("ServerListPage")));
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath(QStringLiteral("office.conf")), ownConfiguration()));
        const Run imported = run({QStringLiteral("--import"), QStringLiteral("office.conf")}, folder.path());
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.said()));
        QVERIFY2(imported.lines().contains(QStringLiteral("Added office")), qPrintable(imported.said()));
        QVERIFY(debugLogText().contains(QStringLiteral("the command line asked: import")));
        // Gives an empty string while the row or its label is missing or hidden, so the comparison
        // below can keep polling without touching a null item.
        const auto firstOwnRow = [&driver] {
            QQuickItem *row = driver.item(QStringLiteral("ownServer0"));
            QQuickItem *label = row ? findQuickItem(row, QStringLiteral("label")) : nullptr;
            return label && label->isVisible() ? label->property("text").toString() : QString();
        };
        // The earlier imports are still in the store, so the newest one is expected at the top of
        // the user's own servers.
        QTRY_COMPARE(firstOwnRow(), QStringLiteral("office"));
    }
};

// Creates the application object and its event loop, which the scripted service, the waiting in
// runCommand() and the window all need.
QTEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
