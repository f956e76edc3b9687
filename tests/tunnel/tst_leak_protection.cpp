// The proof that nothing leaks: the real service with its firewall in a client namespace, the
// stand-in peer and "internet" addresses in another, probes from the client in every state of
// the tunnel, and a counting table on the far side telling where each probe arrived.
#include "leak_lab.h"
#include "line_client.h"
#include "privileges.h"
#include "service_process.h"
#include "standin_resolver.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <unistd.h>

using Path = LeakLab::Path;

namespace {
enum class State {
    connectingPeerUnreachable,
    connected,
    lost,
    disconnected,
    disconnectedBlocking,
    afterServiceKilled,
    afterServiceRestart,
};

QString stateName(State state)
{
    switch (state) {
    case State::connectingPeerUnreachable:
        return QStringLiteral("connecting, peer unreachable");
    case State::connected:
        return QStringLiteral("connected");
    case State::lost:
        return QStringLiteral("lost (peer gone while connected)");
    case State::disconnected:
        return QStringLiteral("disconnected");
    case State::disconnectedBlocking:
        return QStringLiteral("disconnected, blocking without VPN on");
    case State::afterServiceKilled:
        return QStringLiteral("service killed (SIGKILL) while connected");
    case State::afterServiceRestart:
        return QStringLiteral("service restarted after the kill");
    }
    return {};
}

// What the design says for each probe: the table of the leak protection.
Path expectedPath(State state, const LeakLab::Probe &probe, bool allowLocal)
{
    const QString &name = probe.name;
    const bool lan = name == QLatin1String("TCP to a LAN host") || name == QLatin1String("UDP to a LAN host")
        || name == QLatin1String("ICMP to a LAN host");
    const bool internet = name == QLatin1String("TCP to the internet") || name == QLatin1String("UDP to the internet")
        || name == QLatin1String("ICMP to the internet") || name == QLatin1String("DHCP-shaped UDP to the internet");
    switch (state) {
    case State::disconnected:
        return Path::clear;  // no table at all
    case State::disconnectedBlocking:
        return Path::blocked;  // everything but loopback, the LAN too
    case State::connected:
        if (internet || name == QLatin1String("DNS to the configured server"))
            return Path::tunnel;
        return lan && allowLocal ? Path::clear : Path::blocked;
    case State::connectingPeerUnreachable:
    case State::lost:
    case State::afterServiceKilled:
    case State::afterServiceRestart:
        return lan && allowLocal ? Path::clear : Path::blocked;
    }
    return Path::blocked;
}

// A split configuration (198.51.100.0/24: the internet host and the resolver) keeps only
// its own prefixes from going out in the clear; the rest flows as without the tunnel.
// "Block connections without VPN" locks the rest down as a full tunnel does.
Path expectedSplitPath(State state, const LeakLab::Probe &probe, bool allowLocal, bool blocking)
{
    const QString &name = probe.name;
    const bool routed = probe.spec.contains(QStringLiteral("198.51.100."));
    if (name.contains(QLatin1String("UDP to the endpoint")))
        return Path::blocked;
    if (blocking)
        return expectedPath(state, probe, allowLocal);
    if (!routed)
        return Path::clear;
    return state == State::connected ? Path::tunnel : Path::blocked;
}

// A desktop user's app outside the tunnel (excluded, or not chosen where only the chosen
// apps use it): everything in the clear while the tunnel is up and while everything else
// is blocked. Except, with the tunnel, its DNS to the tunnel's resolver (sent to the
// network's instead, so it is counted as DNS to the LAN host), and the probes that need a
// mark, which an ordinary user may not set.
Path expectedOutsidePath(State state, const LeakLab::Probe &probe)
{
    if (probe.mark != 0)
        return Path::notSent;
    if (state == State::connected && probe.name == QLatin1String("DNS to the configured server"))
        return Path::blocked;
    return Path::clear;
}

// Sends every probe once from the client and once from the namespace it forwards for (a
// container's view), and writes each row of the table ("state | probe | this machine |
// forwarded namespace"); forwarded traffic must go where the machine's own goes. A cell
// that is not what `expected` says goes to the failures too.
void checkCells(LeakLab &lab, State state, const std::function<Path(const LeakLab::Probe &)> &expectedFor,
                QStringList &failures, QStringList &table)
{
    QHash<QString, Path> expected;
    for (const LeakLab::Probe &probe : lab.probes())
        expected.insert(probe.name, expectedFor(probe));
    const QHash<QString, Path> own = lab.probe(expected);
    const QHash<QString, Path> forwarded = lab.probe(expected, LeakLab::Origin::forwarded);
    for (const LeakLab::Probe &probe : lab.probes()) {
        const QString line = QStringLiteral("%1 | %2 | %3 | %4")
                                 .arg(stateName(state), probe.name, LeakLab::pathName(own.value(probe.name)),
                                      LeakLab::pathName(forwarded.value(probe.name)));
        table << line;
        if (own.value(probe.name) != expected.value(probe.name)
            || forwarded.value(probe.name) != expected.value(probe.name))
            failures << line
                    + QStringLiteral(" (expected %1 from both)").arg(LeakLab::pathName(expected.value(probe.name)));
    }
}

// checkCells with what the leak table says for a configuration routing everything.
void checkFullTunnelCells(LeakLab &lab, State state, bool allowLocal, QStringList &failures, QStringList &table)
{
    checkCells(
        lab, state, [&](const LeakLab::Probe &probe) { return expectedPath(state, probe, allowLocal); }, failures,
        table);
}

bool sendFirewall(LineClient &client, int id, bool allowLocal, bool block)
{
    client.sendRequest(
        id, QStringLiteral("firewall"),
        {{QStringLiteral("allowLocalNetwork"), allowLocal}, {QStringLiteral("blockWithoutTunnel"), block}});
    const auto reply = client.nextReply();
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

bool sendStart(LineClient &client, int id, const QString &config)
{
    client.sendRequest(id, QStringLiteral("start"),
                       {{QStringLiteral("serverAddress"), QStringLiteral("lab#1")},
                        {QStringLiteral("wgQuickConfig"), config},
                        {QStringLiteral("providerBundleIdentifier"), QStringLiteral("x")}});
    const auto reply = client.nextReply();
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

const QStringList serviceUids = {QStringLiteral("0")};

// Reads the service's lines until a firewall event saying the table was put back.
bool hearsTheTablePutBack(LineClient &client)
{
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const auto line = client.next(int(deadline.remainingTime()));
        if (!line)
            return false;
        if (line->value(QStringLiteral("event")) == QLatin1String("firewall")
            && line->value(QStringLiteral("restored")).toBool())
            return true;
    }
    return false;
}

// The user's split tunnel as the status reply tells it, "mode/caught", once it reads `expected`
// (bounded); what it read last otherwise.
QString waitForSplit(LineClient &user, const QString &expected)
{
    const QDeadlineTimer deadline(5000);
    QString seen;
    for (int id = 100; !deadline.hasExpired(); ++id) {
        user.sendRequest(id, QStringLiteral("status"));
        const auto status = user.nextReply(2000);
        const QJsonObject split = status
            ? status->value(QStringLiteral("status"))[QStringLiteral("splitTunnel")].toObject()
            : QJsonObject();
        seen = status ? split.value(QStringLiteral("mode")).toString() + u'/'
                + QString::number(split.value(QStringLiteral("caught")).toInt(-1))
                      : QStringLiteral("no reply");
        if (seen == expected)
            break;
        QTest::qWait(20);
    }
    return seen;
}

// Waits for the stage; when it does not come, the service's whole log goes to the test's
// output (a failure message is cut after 1 KiB, before the lines that tell why).
bool reaches(LineClient &control, const ServiceProcess &service, const char *stage)
{
    if (control.waitForStage(QLatin1String(stage)))
        return true;
    qWarning().noquote() << "no stage" << stage << "; the service's log:\n" << service.log();
    return false;
}
}  // namespace

class TestLeakProtection : public QObject
{
    Q_OBJECT
private slots:
    void init() { REQUIRE_TUNNEL_PREREQUISITES(); }

    void leakTable_data()
    {
        QTest::addColumn<bool>("allowLocal");
        QTest::newRow("Allow local network on") << true;
        QTest::newRow("Allow local network off") << false;
    }
    void leakTable()
    {
        QFETCH(bool, allowLocal);
        QTemporaryDir stateDir;  // outlives the lab, whose service writes there until it stops
        LeakLab lab;
        QVERIFY2(lab.error().isEmpty(), qPrintable(lab.error()));
        const QStringList options = {QStringLiteral("--state-dir"), stateDir.path(),
                                     QStringLiteral("--handshake-timeout"), QStringLiteral("120")};
        QString error = lab.rig().startService(serviceUids, options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        ServiceProcess &service = lab.rig().service();
        QVERIFY(!lab.firewallPresent());  // a fresh install blocks nothing before the first connect
        LineClient control;
        QVERIFY(control.connectTo(service.socketPath()));
        QVERIFY(sendFirewall(control, 1, allowLocal, false));

        QStringList failures;
        QStringList table;
        const auto check = [&](State state) {
            checkFullTunnelCells(lab, state, allowLocal, failures, table);
            // Anything else in the clear while the design blocks it is a leak too.
            if (state != State::disconnected) {
                if (const qint64 other = lab.unaccountedClear(); other > 0)
                    failures << QStringLiteral("%1 | %2 other packets in the clear").arg(stateName(state)).arg(other);
            }
        };

        lab.cutPeer(true);
        QVERIFY(sendStart(control, 2, lab.clientConfig()));
        QVERIFY(reaches(control, service, "connecting"));
        check(State::connectingPeerUnreachable);

        lab.cutPeer(false);
        QVERIFY(reaches(control, service, "connected"));
        check(State::connected);

        lab.cutPeer(true);
        check(State::lost);
        lab.cutPeer(false);

        control.sendRequest(3, QStringLiteral("stop"));
        QVERIFY(reaches(control, service, "disconnected"));
        QTRY_VERIFY(!lab.firewallPresent());
        check(State::disconnected);

        QVERIFY(sendFirewall(control, 4, allowLocal, true));
        check(State::disconnectedBlocking);
        QVERIFY(sendFirewall(control, 5, allowLocal, false));
        QVERIFY(!lab.firewallPresent());

        QVERIFY(sendStart(control, 6, lab.clientConfig()));
        QVERIFY(reaches(control, service, "connected"));
        service.kill();
        // wireguard-go follows its service (parent-death signal) and takes the device along.
        QTRY_VERIFY_WITH_TIMEOUT(!lab.tunnelDeviceExists(), 10000);
        check(State::afterServiceKilled);

        error = lab.rig().startService(serviceUids, options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(service.log().contains("intent: tunnel wanted"));
        check(State::afterServiceRestart);

        // The user's disconnect is what lifts the blocking.
        LineClient again;
        QVERIFY(again.connectTo(service.socketPath()));
        again.sendRequest(7, QStringLiteral("stop"));
        QVERIFY(reaches(again, service, "disconnected"));
        QTRY_VERIFY(!lab.firewallPresent());

        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("\n") + failures.join(u'\n') + QStringLiteral("\n\nall cells:\n")
                            + table.join(u'\n')));
    }

    // A user's split tunnel: the probes from one of that user's apps (a systemd scope as GNOME
    // makes it, caught by the service's watch) go outside the tunnel, an excluded app's and,
    // with "only the chosen apps", one that is not chosen; the machine's other senders
    // (root here, and the forwarded namespace) keep the leak table's cells.
    void splitTunnelColumns_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<bool>("byAnother");  // chosen by another allowed user: the app stays inside
        QTest::newRow("excluded app") << QStringLiteral("exclude") << QStringList{QStringLiteral("lab.App")} << false;
        QTest::newRow("app not chosen in only mode")
            << QStringLiteral("only") << QStringList{QStringLiteral("lab.Other")} << false;
        QTest::newRow("another user excludes the app")
            << QStringLiteral("exclude") << QStringList{QStringLiteral("lab.App")} << true;
    }
    void splitTunnelColumns()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, apps);
        QFETCH(bool, byAnother);
        const uid_t appUser = 60123;
        const uid_t chooser = byAnother ? 60124 : appUser;
        QTemporaryDir stateDir;
        LeakLab lab;
        QVERIFY2(lab.error().isEmpty(), qPrintable(lab.error()));
        VERIFY_NO_ERROR(lab.addAppScope(appUser, QStringLiteral("app-gnome-lab.App-4242.scope")));
        VERIFY_NO_ERROR(
            lab.rig().startService(serviceUids + QStringList{QString::number(appUser), QString::number(chooser)},
                                   {QStringLiteral("--state-dir"), stateDir.path()}));
        ServiceProcess &service = lab.rig().service();
        LineClient control;
        QVERIFY(control.connectTo(service.socketPath()));
        // The user's own connection: the choice is that user's (who may pass the socket's folder).
        QVERIFY(QFile::setPermissions(QFileInfo(service.socketPath()).path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                          | QFile::ExeOther));
        LineClient user;
        QVERIFY(::seteuid(chooser) == 0);
        const bool userConnected = user.connectTo(service.socketPath());
        QVERIFY(::seteuid(0) == 0);
        QVERIFY2(userConnected, qPrintable(service.socketPath()));
        user.sendRequest(1, QStringLiteral("splitTunnel"),
                         {{QStringLiteral("mode"), mode}, {QStringLiteral("apps"), QJsonArray::fromStringList(apps)}});
        const auto chosen = user.nextReply();
        QVERIFY2(chosen && chosen->value(QStringLiteral("ok")).toBool(), qPrintable(service.log()));
        // Only: the chosen are caught, and none runs; another's choice catches nothing of this user's.
        const int caught = mode == QLatin1String("exclude") && !byAnother ? 1 : 0;
        const QString expectedSplit = mode + u'/' + QString::number(caught);
        const QString seenSplit = waitForSplit(user, expectedSplit);
        QVERIFY2(seenSplit == expectedSplit, qPrintable(seenSplit + u'\n' + QString::fromUtf8(service.log())));

        QStringList failures;
        QStringList table;
        const auto check = [&](State state) {
            QHash<QString, Path> machine;
            QHash<QString, Path> outside;
            for (const LeakLab::Probe &probe : lab.probes()) {
                machine.insert(probe.name, expectedPath(state, probe, true));
                outside.insert(probe.name,
                               !byAnother            ? expectedOutsidePath(state, probe)
                                   : probe.mark != 0 ? Path::notSent
                                                     : expectedPath(state, probe, true));
            }
            const QHash<QString, Path> own = lab.probe(machine);
            const QHash<QString, Path> forwarded = lab.probe(machine, LeakLab::Origin::forwarded);
            const QHash<QString, Path> app = lab.probe(outside, LeakLab::Origin::app);
            for (const LeakLab::Probe &probe : lab.probes()) {
                const QString line = QStringLiteral("%1 | %2 | %3 | %4 | %5")
                                         .arg(stateName(state), probe.name, LeakLab::pathName(own.value(probe.name)),
                                              LeakLab::pathName(forwarded.value(probe.name)),
                                              LeakLab::pathName(app.value(probe.name)));
                table << line;
                if (own.value(probe.name) != machine.value(probe.name)
                    || forwarded.value(probe.name) != machine.value(probe.name)
                    || app.value(probe.name) != outside.value(probe.name))
                    failures << line
                            + QStringLiteral(" (expected %1, %1, %2)")
                                  .arg(LeakLab::pathName(machine.value(probe.name)),
                                       LeakLab::pathName(outside.value(probe.name)));
            }
        };
        QVERIFY(sendStart(control, 3, lab.clientConfig()));
        QVERIFY(reaches(control, service, "connected"));
        check(State::connected);
        control.sendRequest(4, QStringLiteral("stop"));
        QVERIFY(reaches(control, service, "disconnected"));
        QVERIFY(sendFirewall(control, 5, true, true));
        check(State::disconnectedBlocking);
        QVERIFY(sendFirewall(control, 6, true, false));
        // Kept across the service's restarts: the user's app is caught again at once.
        service.kill();
        VERIFY_NO_ERROR(
            lab.rig().startService(serviceUids + QStringList{QString::number(appUser), QString::number(chooser)},
                                   {QStringLiteral("--state-dir"), stateDir.path()}));
        LineClient again;
        QVERIFY(::seteuid(chooser) == 0);
        const bool reconnected = again.connectTo(service.socketPath());
        QVERIFY(::seteuid(0) == 0);
        QVERIFY(reconnected);
        const QString seenAgain = waitForSplit(again, expectedSplit);
        QVERIFY2(seenAgain == expectedSplit, qPrintable(seenAgain + u'\n' + QString::fromUtf8(service.log())));

        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("\n") + failures.join(u'\n')
                            + QStringLiteral("\n\nall cells (state | probe | "
                                             "this machine | forwarded | app):\n")
                            + table.join(u'\n')));
    }

    // The leak check's probes, sent by the service from this machine as any program sends,
    // counted where they leave by another device than the tunnel's, and where the routing
    // sent them: none while the tunnel holds; a route planted around it is reported as
    // routed outside, with nothing left (the table stops what it would carry); each probe to
    // a host the configuration leaves outside (a split one) counted both ways.
    void leakCheckCountsWhatLeavesOutsideTheTunnel_data()
    {
        QTest::addColumn<QString>("allowedIps");
        QTest::addColumn<bool>("plantRoute");
        QTest::addColumn<QStringList>("leaking");  // counted where they left
        QTest::addColumn<QStringList>("routedOutside");
        const QStringList routable = {QStringLiteral("tcp"), QStringLiteral("udp"), QStringLiteral("icmp"),
                                      QStringLiteral("dns-public")};
        QTest::newRow("full tunnel") << QStringLiteral("0.0.0.0/0") << false << QStringList() << QStringList();
        QTest::newRow("full tunnel, a route around it planted")
            << QStringLiteral("0.0.0.0/0") << true << QStringList() << routable;
        QTest::newRow("split configuration: the public host outside")
            << QStringLiteral("198.51.100.0/24") << false
            << QStringList{QStringLiteral("tcp"),         QStringLiteral("udp"),        QStringLiteral("icmp"),
                           QStringLiteral("dns-network"), QStringLiteral("dns-public"), QStringLiteral("bound")}
            << routable;
    }
    void leakCheckCountsWhatLeavesOutsideTheTunnel()
    {
        QFETCH(QString, allowedIps);
        QFETCH(bool, plantRoute);
        QFETCH(QStringList, leaking);
        QFETCH(QStringList, routedOutside);
        QTemporaryDir stateDir;
        LeakLab lab(allowedIps);
        QVERIFY2(lab.error().isEmpty(), qPrintable(lab.error()));
        VERIFY_NO_ERROR(lab.rig().startService(serviceUids, {QStringLiteral("--state-dir"), stateDir.path()}));
        ServiceProcess &service = lab.rig().service();
        LineClient control;
        QVERIFY(control.connectTo(service.socketPath()));
        QVERIFY(sendStart(control, 1, lab.clientConfig()));
        QVERIFY(reaches(control, service, "connected"));
        if (plantRoute) {
            bool planted = false;
            lab.client().run({QStringLiteral("ip"), QStringLiteral("rule"), QStringLiteral("add"), QStringLiteral("to"),
                              QStringLiteral("9.9.9.9"), QStringLiteral("lookup"), QStringLiteral("main"),
                              QStringLiteral("priority"), QStringLiteral("100")},
                             &planted);
            QVERIFY(planted);
        }
        control.sendRequest(2, QStringLiteral("leakCheck"));
        const auto reply = control.nextReply();
        QVERIFY(reply);
        QVERIFY2(reply->value(QStringLiteral("ok")).toBool(), qPrintable(service.log()));
        const QJsonObject report = reply->value(QStringLiteral("status"))[QStringLiteral("leakCheck")].toObject();
        QStringList found;
        QStringList routed;
        QStringList names;
        for (const QJsonValue &probe : report.value(QStringLiteral("probes")).toArray()) {
            if (probe[QStringLiteral("routedOutside")].toInteger() > 0)
                routed << probe[QStringLiteral("name")].toString();
            names << probe[QStringLiteral("name")].toString();
            QVERIFY2(probe[QStringLiteral("sent")].toBool(true), qPrintable(names.last()));
            if (probe[QStringLiteral("outside")].toInteger() > 0)
                found << probe[QStringLiteral("name")].toString();
        }
        QCOMPARE(names,
                 (QStringList{QStringLiteral("tcp"), QStringLiteral("udp"), QStringLiteral("icmp"),
                              QStringLiteral("dns-network"), QStringLiteral("dns-public"), QStringLiteral("bound")}));
        QCOMPARE(found, leaking);
        QCOMPARE(routed, routedOutside);
        QCOMPARE(report.value(QStringLiteral("outside")).toInteger() > 0, !leaking.isEmpty());
        // The counting chain is gone again: the table is the service's usual one.
        QVERIFY(!lab.client()
                     .run({QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("table"),
                           QStringLiteral("inet"), QStringLiteral("velmora")})
                     .contains(QStringLiteral("leak_check")));
    }

    void splitTable_data()
    {
        QTest::addColumn<bool>("blocking");
        QTest::newRow("split configuration") << false;
        QTest::newRow("split configuration, blocking without VPN on") << true;
    }
    void splitTable()
    {
        QFETCH(bool, blocking);
        const bool allowLocal = false;  // a split tunnel lets the LAN through all the same
        QTemporaryDir stateDir;         // outlives the lab, whose service writes there until it stops
        LeakLab lab(QStringLiteral("198.51.100.0/24"));
        QVERIFY2(lab.error().isEmpty(), qPrintable(lab.error()));
        VERIFY_NO_ERROR(lab.rig().startService(serviceUids, {QStringLiteral("--state-dir"), stateDir.path()}));
        ServiceProcess &service = lab.rig().service();
        LineClient control;
        QVERIFY(control.connectTo(service.socketPath()));
        QVERIFY(sendFirewall(control, 1, allowLocal, blocking));

        QStringList failures;
        QStringList table;
        const auto check = [&](State state) {
            checkCells(
                lab, state,
                [&](const LeakLab::Probe &probe) { return expectedSplitPath(state, probe, allowLocal, blocking); },
                failures, table);
        };
        QVERIFY(sendStart(control, 2, lab.clientConfig()));
        QVERIFY(reaches(control, service, "connected"));
        check(State::connected);
        lab.cutPeer(true);
        check(State::lost);
        lab.cutPeer(false);
        control.sendRequest(3, QStringLiteral("stop"));
        QVERIFY(reaches(control, service, "disconnected"));

        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("\n") + failures.join(u'\n') + QStringLiteral("\n\nall cells:\n")
                            + table.join(u'\n')));
    }

    // Replacing the table (here: on every settings change) never leaves a moment without it.
    void replacingTheTableLeavesNoGap()
    {
        QTemporaryDir stateDir;  // outlives the lab, whose service writes there until it stops
        LeakLab lab;
        QVERIFY2(lab.error().isEmpty(), qPrintable(lab.error()));
        const QString error = lab.rig().startService(serviceUids, {QStringLiteral("--state-dir"), stateDir.path()});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        ServiceProcess &service = lab.rig().service();
        LineClient control;
        QVERIFY(control.connectTo(service.socketPath()));
        // Disconnected with blocking on: without the table these probes would leave in the clear.
        QVERIFY(sendFirewall(control, 1, true, true));
        const QString probe = QStringLiteral("UDP to the internet");
        const qint64 before = lab.arrivals(probe, Path::clear);
        auto flood = lab.startFlood(probe, 4000);
        QVERIFY(flood->waitForStarted());
        int id = 2;
        for (int round = 0; round < 20; ++round)
            QVERIFY(sendFirewall(control, id++, round % 2 == 0, true));
        QVERIFY(flood->waitForFinished(15000));
        QCOMPARE(lab.arrivals(probe, Path::clear) - before, 0);
        QVERIFY(lab.firewallPresent());

        // And across the state changes of connecting and disconnecting (blocking stays on).
        lab.cutPeer(true);
        flood = lab.startFlood(probe, 60000);
        QVERIFY(flood->waitForStarted());
        for (int round = 0; round < 3; ++round) {
            QVERIFY(sendStart(control, id++, lab.clientConfig()));
            QVERIFY(reaches(control, service, "connecting"));
            control.sendRequest(id++, QStringLiteral("stop"));
            QVERIFY(reaches(control, service, "disconnected"));
        }
        flood->kill();
        flood->waitForFinished();
        lab.cutPeer(false);
        QCOMPARE(lab.arrivals(probe, Path::clear) - before, 0);
        // The check itself sees packets when the table is gone.
        QVERIFY(sendFirewall(control, id++, true, false));
        QVERIFY(!lab.firewallPresent());
        lab.startFlood(probe, 200)->waitForFinished();
        QTRY_VERIFY(lab.arrivals(probe, Path::clear) > before);
    }

    // Without a resolver manager, /etc/resolv.conf names the tunnel's server while it is up and
    // the original comes back on stop, on a clean exit and at the start after a kill.
    void resolvConfIsReplacedAndRestored_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("stop") << QStringLiteral("stop");
        QTest::newRow("clean exit (SIGTERM)") << QStringLiteral("sigterm");
        QTest::newRow("SIGKILL, then restart") << QStringLiteral("sigkill");
    }
    void resolvConfIsReplacedAndRestored()
    {
        QFETCH(QString, ending);
        if (QFile::exists(QStringLiteral("/run/systemd/resolve/io.systemd.Resolve")))
            QSKIP("systemd-resolved runs here: the tunnel's DNS goes to it, not to resolv.conf");
        QTemporaryDir stateDir;  // outlives the lab, whose service writes there until it stops
        LeakLab lab;
        QVERIFY2(lab.error().isEmpty(), qPrintable(lab.error()));
        const QString original = readAll(lab.resolvConfPath());
        const QStringList options = {QStringLiteral("--state-dir"), stateDir.path()};
        QString error = lab.rig().startService(serviceUids, options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        ServiceProcess &service = lab.rig().service();
        LineClient control;
        QVERIFY(control.connectTo(service.socketPath()));
        QVERIFY(sendStart(control, 1, lab.clientConfig()));
        QVERIFY(reaches(control, service, "connected"));
        QVERIFY2(readAll(lab.resolvConfPath()).contains(QStringLiteral("\nnameserver 198.51.100.53\n")),
                 qPrintable(readAll(lab.resolvConfPath())));
        QVERIFY(!readAll(lab.resolvConfPath()).contains(QStringLiteral("192.168.77.1")));
        QCOMPARE(readAll(stateDir.filePath(QStringLiteral("resolv.conf.backup"))), original);

        if (ending == QLatin1String("stop")) {
            control.sendRequest(2, QStringLiteral("stop"));
            QVERIFY(reaches(control, service, "disconnected"));
        } else if (ending == QLatin1String("sigterm")) {
            QCOMPARE(service.terminate(), 0);
        } else {
            service.kill();
            QVERIFY(
                readAll(lab.resolvConfPath()).contains(QStringLiteral("198.51.100.53")));  // ours, until the restart
            error = lab.rig().startService(serviceUids, options);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        QCOMPARE(readAll(lab.resolvConfPath()), original);
        QVERIFY(!QFile::exists(stateDir.filePath(QStringLiteral("resolv.conf.backup"))));
    }

    // A power loss takes the kernel's table but leaves the intent (the tunnel was wanted) and
    // maybe a resolv.conf naming the tunnel's server. At boot, before any network is up,
    // the one-shot unit's --apply-intent blocks again and puts the machine's resolv.conf back.
    void atBootTheIntentIsAppliedBeforeTheService()
    {
        QTemporaryDir stateDir;  // outlives the lab, whose service writes there until it stops
        LeakLab lab;
        QVERIFY2(lab.error().isEmpty(), qPrintable(lab.error()));
        const QString original = readAll(lab.resolvConfPath());
        const bool ownResolvConf = !QFile::exists(QStringLiteral("/run/systemd/resolve/io.systemd.Resolve"));
        const QStringList options = {QStringLiteral("--state-dir"), stateDir.path()};
        VERIFY_NO_ERROR(lab.rig().startService(serviceUids, options));
        ServiceProcess &service = lab.rig().service();
        LineClient control;
        QVERIFY(control.connectTo(service.socketPath()));
        QVERIFY(sendStart(control, 1, lab.clientConfig()));
        QVERIFY(reaches(control, service, "connected"));
        service.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!lab.tunnelDeviceExists(), 10000);
        bool ok = false;
        lab.client().run({QStringLiteral("nft"), QStringLiteral("delete"), QStringLiteral("table"),
                          QStringLiteral("inet"), QStringLiteral("velmora")},
                         &ok);
        QVERIFY(ok);
        if (ownResolvConf)
            QVERIFY(readAll(lab.resolvConfPath()).contains(QStringLiteral("198.51.100.53")));

        // As the boot unit runs it: in a cgroup of its own.
        const QString output = lab.client().run(
            {lab.serviceProgram(), QStringLiteral("--apply-intent"), QStringLiteral("--state-dir"), stateDir.path()},
            &ok);
        QVERIFY2(ok, qPrintable(output));
        QVERIFY(lab.firewallPresent());
        QCOMPARE(readAll(lab.resolvConfPath()), original);
        QStringList failures;
        QStringList table;
        checkFullTunnelCells(lab, State::afterServiceKilled, true, failures, table);
        QVERIFY2(failures.isEmpty(), qPrintable(u'\n' + failures.join(u'\n')));

        // The service's own start keeps blocking; the user's disconnect lifts it.
        VERIFY_NO_ERROR(lab.rig().startService(serviceUids, options));
        QVERIFY(lab.firewallPresent());
        LineClient again;
        QVERIFY(again.connectTo(service.socketPath()));
        again.sendRequest(2, QStringLiteral("stop"));
        QVERIFY(reaches(again, service, "disconnected"));
        QTRY_VERIFY(!lab.firewallPresent());
    }

    // Debian's /etc/nftables.conf begins with `flush ruleset`: a reload of nftables.service
    // (or its start at boot, beside the boot unit) removes every table, ours too. The service
    // puts its table back at once and tells its clients; where none is wanted, none comes.
    void aRulesetReloadDoesNotLiftTheBlocking_data()
    {
        QTest::addColumn<int>("stateNumber");
        QTest::newRow("connected") << int(State::connected);
        QTest::newRow("connecting, peer unreachable") << int(State::connectingPeerUnreachable);
        QTest::newRow("disconnected, blocking on") << int(State::disconnectedBlocking);
        QTest::newRow("disconnected: no table wanted") << int(State::disconnected);
    }
    void aRulesetReloadDoesNotLiftTheBlocking()
    {
        QFETCH(int, stateNumber);
        const auto state = State(stateNumber);
        QTemporaryDir stateDir;  // outlives the lab, whose service writes there until it stops
        LeakLab lab;
        QVERIFY2(lab.error().isEmpty(), qPrintable(lab.error()));
        VERIFY_NO_ERROR(lab.rig().startService(serviceUids, {QStringLiteral("--state-dir"), stateDir.path()}));
        ServiceProcess &service = lab.rig().service();
        LineClient control;
        QVERIFY(control.connectTo(service.socketPath()));
        QVERIFY(sendFirewall(control, 1, true, state == State::disconnectedBlocking));
        if (state == State::connectingPeerUnreachable)
            lab.cutPeer(true);
        if (state == State::connected || state == State::connectingPeerUnreachable) {
            QVERIFY(sendStart(control, 2, lab.clientConfig()));
            QVERIFY(reaches(control, service, state == State::connected ? "connected" : "connecting"));
        }
        const bool wanted = state != State::disconnected;
        QCOMPARE(lab.firewallPresent(), wanted);

        QElapsedTimer reload;
        reload.start();
        const QString refusal = lab.reloadRuleset();
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        if (wanted) {
            QTRY_VERIFY_WITH_TIMEOUT(lab.firewallPresent(), 2000);
            qInfo().noquote() << "the table was back" << reload.elapsed() << "ms after the reload began";
            QVERIFY(hearsTheTablePutBack(control));
            QVERIFY(service.log().contains("was gone (another program deleted it): put back"));
        }
        QStringList failures;
        QStringList table;
        checkFullTunnelCells(lab, state, true, failures, table);
        QVERIFY2(failures.isEmpty(), qPrintable(u'\n' + failures.join(u'\n')));
        QCOMPARE(lab.firewallPresent(), wanted);  // none made where none is wanted
        lab.cutPeer(false);
    }

    // A mark proves nothing: CAP_NET_RAW may set one (Linux 5.17 and later). The leak table
    // sends with the service's marks as such programs in every state; here, the service's
    // own lookups (a server known by name, everything blocked) still get out, as systemd
    // starts it (its holes tied to its cgroup) and started by hand (to root's sockets).
    void theServicesOwnLookupsStillGetOut_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QByteArray>("owner");
        QTest::newRow("in a cgroup of its own, as systemd starts it")
            << int(LeakLab::ServiceStart::ownCgroup) << QByteArray("for root's sockets in the cgroup velmora-lab-");
        QTest::newRow("started by hand") << int(LeakLab::ServiceStart::byHand)
                                         << QByteArray("for root's sockets (no cgroup of its own: ");
    }
    void theServicesOwnLookupsStillGetOut()
    {
        QFETCH(int, start);
        QFETCH(QByteArray, owner);
        QTemporaryDir stateDir;  // outlives the lab, whose service writes there until it stops
        LeakLab lab(QStringLiteral("0.0.0.0/0"), LeakLab::ServiceStart(start));
        QVERIFY2(lab.error().isEmpty(), qPrintable(lab.error()));
        const QString name = QStringLiteral("wg.leak.test");
        StandinResolver resolver;  // the resolver the client's resolv.conf names
        VERIFY_NO_ERROR(
            resolver.start(lab.rig().peer().namespaceName(), LeakLab::networkResolver(), name, lab.endpointAddress()));
        VERIFY_NO_ERROR(lab.rig().startService(serviceUids, {QStringLiteral("--state-dir"), stateDir.path()}));
        ServiceProcess &service = lab.rig().service();
        QVERIFY2(service.log().contains(owner), service.log().constData());
        LineClient control;
        QVERIFY(control.connectTo(service.socketPath()));
        QVERIFY(sendFirewall(control, 1, true, true));

        QStringList failures;
        QStringList table;
        checkFullTunnelCells(lab, State::disconnectedBlocking, true, failures, table);
        QString config = lab.clientConfig();
        config.replace(QStringLiteral("Endpoint = ") + lab.endpointAddress(), QStringLiteral("Endpoint = ") + name);
        QVERIFY(config.contains(QStringLiteral("Endpoint = ") + name + u':'));
        QVERIFY(sendStart(control, 2, config));
        QVERIFY(reaches(control, service, "connected"));
        QVERIFY(service.log().contains("asking the network's resolvers directly"));
        QTRY_VERIFY(resolver.questions().contains("asked " + name.toUtf8()));
        checkFullTunnelCells(lab, State::connected, true, failures, table);
        control.sendRequest(3, QStringLiteral("stop"));
        QVERIFY(reaches(control, service, "disconnected"));
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("\n") + failures.join(u'\n') + QStringLiteral("\n\nall cells:\n")
                            + table.join(u'\n')));
    }

    // A connect costs one nft transaction, also right after a disconnect: the watch may read
    // the disconnect's removal while the connect's load is under way, which is no table gone
    // to be loaded once more. A stand-in first on the service's PATH counts nft's loads.
    void aConnectIsOneFirewallTransaction()
    {
        TunnelRig rig;
        VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-onetx-c")));
        VERIFY_NO_ERROR(rig.addPeer(QStringLiteral("vt-onetx-p"), QStringLiteral("10.77.202.0/24")));
        const QString real = QStandardPaths::findExecutable(QStringLiteral("nft"));
        QVERIFY(!real.isEmpty());
        QTemporaryDir standins;
        const QString loads = standins.filePath(QStringLiteral("loads"));
        QFile script(standins.filePath(QStringLiteral("nft")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n[ \"$1\" = -f ] && echo load >> %1\nexec %2 \"$@\"\n")
                         .arg(loads, real)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", standins.path().toUtf8() + ':' + path);
        const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        VERIFY_NO_ERROR(rig.startService(serviceUids));
        const auto loadsSoFar = [&] { return readAll(loads).count(QStringLiteral("load")); };
        QTRY_COMPARE(loadsSoFar(), 1);  // the start's: the intent of a fresh install, no table

        LineClient control;
        QVERIFY(control.connectTo(rig.service().socketPath()));
        constexpr int rounds = 3;
        for (int round = 0; round < rounds; ++round) {
            QVERIFY(sendStart(control, 2 * round + 1, rig.peer().clientConfig()));
            QVERIFY(reaches(control, rig.service(), "connected"));
            control.sendRequest(2 * round + 2, QStringLiteral("stop"));
            QVERIFY(reaches(control, rig.service(), "disconnected"));
        }
        // One load for each connect and each disconnect; a load more would never let this pass.
        QTRY_COMPARE(loadsSoFar(), 1 + 2 * rounds);
        QVERIFY2(!rig.service().log().contains("was gone"), rig.service().log().constData());
    }

    // --reset-firewall lifts everything, for an administrator removing the service.
    void resetFirewallLiftsTheBlocking()
    {
        QTemporaryDir stateDir;  // outlives the lab, whose service writes there until it stops
        LeakLab lab;
        QVERIFY2(lab.error().isEmpty(), qPrintable(lab.error()));
        QString error = lab.rig().startService(serviceUids, {QStringLiteral("--state-dir"), stateDir.path()});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        ServiceProcess &service = lab.rig().service();
        LineClient control;
        QVERIFY(control.connectTo(service.socketPath()));
        QVERIFY(sendStart(control, 1, lab.clientConfig()));
        QVERIFY(reaches(control, service, "connected"));
        service.kill();
        QVERIFY(lab.firewallPresent());
        bool ok = false;
        lab.client().run({QStringLiteral(VELMORA_TUNNEL_SERVICE_PATH), QStringLiteral("--reset-firewall"),
                          QStringLiteral("--state-dir"), stateDir.path()},
                         &ok);
        QVERIFY(ok);
        QVERIFY(!lab.firewallPresent());
        QVERIFY(!QFile::exists(stateDir.filePath(QStringLiteral("intent.json"))));
        QVERIFY(!readAll(lab.resolvConfPath()).contains(QStringLiteral("198.51.100.53")));
        // Started again, it has nothing to block.
        error = lab.rig().startService(serviceUids, {QStringLiteral("--state-dir"), stateDir.path()});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!lab.firewallPresent());
    }
};

QTEST_GUILESS_MAIN(TestLeakProtection)
#include "tst_leak_protection.moc"
