// The firewall's ruleset text, the intent file and the resolv.conf backup, without root.
// That the kernel takes the text and that it stops leaks is proven by tst_leak_protection.
#include "firewall_owner.h"
#include "firewall_rules.h"
#include "intent_file.h"
#include "resolv_conf.h"
#include "safe_path.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Sample tunnel shared by the ruleset and intent tests. It has one endpoint and one DNS server per
// address family, so a rule written for IPv4 alone shows up as a missing IPv6 line. The expected
// strings below repeat these values literally and must change with them.
FirewallTunnel exampleTunnel()
{
    return FirewallTunnel{QStringLiteral("vm42n1"),
                          {FirewallEndpoint{QHostAddress(QStringLiteral("203.0.113.7")), 51820},
                           FirewallEndpoint{QHostAddress(QStringLiteral("2001:db8::7")), 443}},
                          51820,
                          {QHostAddress(QStringLiteral("10.64.0.1")), QHostAddress(QStringLiteral("fd00::1"))}};
}

// The service as systemd starts it, with a LAN resolver and an IPv6 one under the tunnel.
const FirewallOwner unitOwner{QStringLiteral("system.slice/velmora-tunnel-service.service"), 2};
const QString unitOwnerMatch = QStringLiteral(
    "meta skuid 0 socket cgroupv2 level 2 \"system.slice/velmora-tunnel-service.service\"");

FirewallPolicy policy(FirewallPolicy::Mode mode, bool allowLocal, bool withTunnel)
{
    FirewallPolicy p;
    p.mode = mode;
    p.allowLocalNetwork = allowLocal;
    if (withTunnel)
        p.tunnel = exampleTunnel();
    p.owner = unitOwner;
    p.lookupServers = {QHostAddress(QStringLiteral("192.168.1.1")), QHostAddress(QStringLiteral("2001:db8:53::1"))};
    return p;
}

// The output chain's lines that carry this mark.
QStringList markedOutputLines(const QString &ruleset, quint32 mark)
{
    const QString output
        = ruleset.section(QStringLiteral("chain output"), 1).section(QStringLiteral("chain input"), 0, 0);
    const QString needle = QStringLiteral("meta mark 0x%1 ").arg(mark, 8, 16, QLatin1Char('0'));
    QStringList lines;
    for (const QString &line : output.split(u'\n'))
        if (line.contains(needle))
            lines << line.trimmed();
    return lines;
}

// The line of the output chain that contains `needle`, -1 when none does.
int outputLine(const QString &ruleset, const QString &needle)
{
    // Takes what follows the first "chain output" up to the next "chain input", so a similar rule
    // in the input chain cannot match. The index returned counts from there and is good for
    // comparing two rules of one ruleset, not as a line of the whole text. Without an output chain
    // the cut is empty and the result is -1.
    const QString output
        = ruleset.section(QStringLiteral("chain output"), 1).section(QStringLiteral("chain input"), 0, 0);
    const QStringList lines = output.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(needle))
            return i;
    return -1;
}

// Creates the file or empties an existing one, keeping its inode and permissions. QVERIFY returns
// from the function it stands in, so this helper has to be void, and a failed open ends the helper
// while the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The marker keeps a file that cannot be opened apart from an empty one. Links are followed, so a
// dangling link reads as "<missing>" too. Not for a FIFO: opening one for reading waits until
// somebody writes.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A temporary folder stands for the root-owned ones: what lies inside it is checked as
// /etc and /run are, with this test's user in root's place.
SafePath::Trust trustInside(const QTemporaryDir &dir)
{
    return {::geteuid(), dir.path()};
}

// How the test lays out <dir>/etc/resolv.conf before the service touches it.
enum class Layout {
    linkIntoSafeFolder,
    linkIntoFolderOthersMayWrite,
    fileOthersMayWrite,
    fifo,
    danglingLink,
};
}  // namespace

Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(FirewallOwner)

class TestFirewallRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the slot ending in _data first, then the slot of the same name once per row.
    // The mode travels as an int and is cast back in the test, so the enum needs no metatype
    // declaration.
    void everyTransactionReplacesTheTableAtomically_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("table");
        // In open mode the text stops after the declare and delete pair: the table goes away and
        // nothing takes its place.
        QTest::newRow("open: only removed") << int(FirewallPolicy::Mode::open) << false;
        QTest::newRow("lockdown") << int(FirewallPolicy::Mode::lockdown) << true;
        QTest::newRow("tunnel") << int(FirewallPolicy::Mode::tunnel) << true;
    }
    void everyTransactionReplacesTheTableAtomically()
    {
        QFETCH(int, mode);
        QFETCH(bool, table);
        const QString text = FirewallRules::transaction(policy(FirewallPolicy::Mode(mode), true, true));
        // Declared first, so the delete never fails on a machine without the table.
        QVERIFY(text.startsWith(QStringLiteral("table inet velmora\ndelete table inet velmora\n")));
        // The brace matters: the opening declaration, "table inet velmora" followed by a line
        // break, is present in each mode, while the form with a brace appears only where the table
        // is built again.
        QCOMPARE(text.contains(QStringLiteral("table inet velmora {")), table);
        // Flushing the ruleset would also wipe the tables of other programs on the machine; the
        // transaction may touch its own table and no other.
        QVERIFY(!text.contains(QStringLiteral("flush ruleset")));
        // Forwarded traffic is held to the same rules, unless the administrator lets it bypass.
        QCOMPARE(text.contains(QStringLiteral("hook forward")), table);
        // The same policy with one flag changed. In open mode there is no forward hook to begin
        // with, so that row merely confirms that the flag adds none.
        FirewallPolicy bypassing = policy(FirewallPolicy::Mode(mode), true, true);
        bypassing.forwardedBypass = true;
        QVERIFY(!FirewallRules::transaction(bypassing).contains(QStringLiteral("hook forward")));
    }

    void tunnelRulesComeInTheOrderThatStopsLeaks()
    {
        const QString text = FirewallRules::transaction(policy(FirewallPolicy::Mode::tunnel, true, true));
        const int endpoint = outputLine(text, QStringLiteral("ip daddr 203.0.113.7 udp dport 51820 accept"));
        const int endpoint6 = outputLine(text, QStringLiteral("ip6 daddr 2001:db8::7 udp dport 443 accept"));
        const int devices = outputLine(
            text, QStringLiteral("oifname vmap { \"lo\" : accept, \"vm42n1\" : goto tunnel_out }"));
        const int unmarked = outputLine(text, QStringLiteral("ip daddr 203.0.113.7 udp dport 51820 reject"));
        const int dnsRejected = outputLine(text, QStringLiteral("th dport 53 reject"));
        const int ownLookups = outputLine(text, QStringLiteral("meta mark 0x0000564e "));
        const int lan = outputLine(text, QStringLiteral("224.0.0.0/24"));
        for (int line : {endpoint, endpoint6, devices, unmarked, dnsRejected, ownLookups, lan})
            QVERIFY2(line >= 0, qPrintable(text));
        // What a working tunnel's packets meet first: the encrypted ones, then the device map.
        QCOMPARE(endpoint, 2);
        QCOMPARE(devices, 4);
        QVERIFY(ownLookups < dnsRejected);  // the service's own questions for a server's address
        // A LAN resolver never sees a query: DNS is decided before the LAN allowance.
        QVERIFY(dnsRejected < lan);
        QVERIFY(unmarked < lan);  // an ordinary program cannot reach the endpoint as "LAN"
        // Out of the tunnel: the endpoints refused, DNS only to the configuration's servers.
        QVERIFY(
            text.contains(QStringLiteral("\tchain tunnel_out {\n\t\tip daddr 203.0.113.7 udp dport 51820 reject\n"
                                         "\t\tip6 daddr 2001:db8::7 udp dport 443 reject\n"
                                         "\t\tmeta l4proto { tcp, udp } th dport 53 goto tunnel_dns\n\t\taccept\n")));
        QVERIFY(text.contains(QStringLiteral(
            "\tchain tunnel_dns {\n\t\tip daddr 10.64.0.1 accept\n\t\tip6 daddr fd00::1 accept\n\t\treject\n")));
        // The replies and the ICMP errors about the tunnel's packets: for a socket with its mark.
        QVERIFY(text.contains(QStringLiteral("policy drop;\n\t\tip saddr 203.0.113.7 udp sport 51820 socket mark "
                                             "0x0000ca6c accept\n")));
        QVERIFY(text.contains(QStringLiteral("meta l4proto { icmp, ipv6-icmp } socket mark 0x0000ca6c accept\n"
                                             "\t\tiifname vmap { \"lo\" : accept, \"vm42n1\" : accept }\n")));
        // Forwarded packets into the tunnel meet the same chain.
        QVERIFY(text.contains(QStringLiteral("policy drop;\n\t\toifname \"vm42n1\" goto tunnel_out\n")));
        QVERIFY(text.trimmed().endsWith(QStringLiteral("}")));
    }

    // No rule of wireguard-go's table needs conntrack, which would look up every packet of
    // the machine (a quarter of a microsecond each way): the replies are known by their socket.
    // The kernel's WireGuard sends from no socket, so its replies are known by the connection.
    void onlyTheKernelsTunnelNeedsConntrack_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("kernel");
        QTest::addColumn<bool>("conntrack");
        QTest::newRow("wireguard-go") << int(FirewallPolicy::Mode::tunnel) << false << false;
        QTest::newRow("the kernel's WireGuard") << int(FirewallPolicy::Mode::tunnel) << true << true;
        QTest::newRow("lockdown") << int(FirewallPolicy::Mode::lockdown) << false << false;
    }
    void onlyTheKernelsTunnelNeedsConntrack()
    {
        QFETCH(int, mode);
        QFETCH(bool, kernel);
        QFETCH(bool, conntrack);
        FirewallPolicy p = policy(FirewallPolicy::Mode(mode), true, mode == int(FirewallPolicy::Mode::tunnel));
        if (p.tunnel)
            p.tunnel->sentByKernel = kernel;
        static const QRegularExpression conntrackRule(QStringLiteral("\\bct "));
        QCOMPARE(FirewallRules::transaction(p).contains(conntrackRule), conntrack);
    }

    // Where the last load removed the table, it is made without deleting anything: nft takes
    // 15-25 ms longer for a transaction that deletes. The body is the replacement's.
    void aTableIsMadeWhereThereIsNoneWithoutADeletion()
    {
        const FirewallPolicy p = policy(FirewallPolicy::Mode::tunnel, true, true);
        const QString creation = FirewallRules::creation(p);
        QVERIFY(creation.startsWith(QStringLiteral("create table inet velmora\ntable inet velmora {")));
        QVERIFY(!creation.contains(QStringLiteral("delete")));
        QCOMPARE(creation.section(u'\n', 1), FirewallRules::transaction(p).section(u'\n', 2));
    }

    void whatEachModeLetsThrough_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("allowLocal");
        QTest::addColumn<bool>("withTunnel");
        QTest::addColumn<bool>("lan");
        QTest::addColumn<bool>("tunnelDevice");
        QTest::newRow("wanted, device up, LAN allowed")
            << int(FirewallPolicy::Mode::tunnel) << true << true << true << true;
        QTest::newRow("wanted, device up, LAN blocked")
            << int(FirewallPolicy::Mode::tunnel) << false << true << false << true;
        QTest::newRow("wanted, no device (crash, restart)")
            << int(FirewallPolicy::Mode::tunnel) << true << false << true << false;
        QTest::newRow("lockdown ignores the LAN setting")
            << int(FirewallPolicy::Mode::lockdown) << true << false << false << false;
    }
    void whatEachModeLetsThrough()
    {
        QFETCH(int, mode);
        QFETCH(bool, allowLocal);
        QFETCH(bool, withTunnel);
        QFETCH(bool, lan);
        QFETCH(bool, tunnelDevice);
        const QString text = FirewallRules::transaction(policy(FirewallPolicy::Mode(mode), allowLocal, withTunnel));
        QCOMPARE(text.contains(QStringLiteral("ip daddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, "
                                              "224.0.0.0/24, 239.255.255.250 } accept")),
                 lan);
        QCOMPARE(text.contains(QStringLiteral("vm42n1")), tunnelDevice);
        QCOMPARE(text.contains(QStringLiteral("203.0.113.7")), tunnelDevice);
        QVERIFY(text.contains(tunnelDevice
                                  ? QStringLiteral("oifname vmap { \"lo\" : accept, \"vm42n1\" : goto tunnel_out }")
                                  : QStringLiteral("oif \"lo\" accept")));
        // DHCP only to a server on the link: broadcast or a local address, never the internet.
        QVERIFY(text.contains(QStringLiteral("ip daddr { 255.255.255.255, 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, "
                                             "169.254.0.0/16, 100.64.0.0/10 } udp sport 68 udp dport 67 accept")));
        QVERIFY(!text.contains(QStringLiteral("\t\tudp sport 68 udp dport 67 accept")));
        // The service's own lookups in every blocking mode, and only the answers to them.
        QCOMPARE(markedOutputLines(text, FirewallRules::lookupMark).size(), 2);
        QVERIFY(text.contains(QStringLiteral("udp sport 53 socket mark 0x0000564e accept")));
        QVERIFY(text.contains(QStringLiteral("\t\tcounter reject\n")));
    }

    // A split configuration keeps only its own prefixes and DNS servers from going out in the
    // clear; the rest flows. Blocking without the tunnel, or a configuration routing
    // everything, locks the rest down as before.
    void aSplitTunnelLocksDownOnlyWhatItRoutes_data()
    {
        // Split means both flags are false. Each of the other two rows sets one of them, which
        // shows that either alone is enough for the full lockdown.
        QTest::addColumn<bool>("routesEverything");
        QTest::addColumn<bool>("blockWithoutTunnel");
        QTest::addColumn<bool>("split");
        QTest::newRow("split") << false << false << true;
        QTest::newRow("split, blocking without the tunnel") << false << true << false;
        QTest::newRow("everything") << true << false << false;
    }
    void aSplitTunnelLocksDownOnlyWhatItRoutes()
    {
        QFETCH(bool, routesEverything);
        QFETCH(bool, blockWithoutTunnel);
        QFETCH(bool, split);
        // The LAN has to be allowed here, since the order of the prefix reject and the LAN rule is
        // checked further down and needs both.
        FirewallPolicy p = policy(FirewallPolicy::Mode::tunnel, true, true);
        p.blockWithoutTunnel = blockWithoutTunnel;
        p.tunnel->routesEverything = routesEverything;
        p.tunnel->routed = {FirewallPrefix{QHostAddress(QStringLiteral("10.64.0.0")), 16},
                            FirewallPrefix{QHostAddress(QStringLiteral("fd00::")), 64}};
        const QString text = FirewallRules::transaction(p);
        // The same cut as in outputLine: policy and closing reject are properties of a single
        // chain, and another chain's must not answer for the output chain.
        const QString output
            = text.section(QStringLiteral("chain output"), 1).section(QStringLiteral("chain input"), 0, 0);
        // The two go together. A split tunnel lets unmatched packets go by policy, so a closing
        // reject without conditions would undo it; in the other rows the reject has to be there.
        QCOMPARE(output.contains(QStringLiteral("policy accept")), split);
        QCOMPARE(output.contains(QStringLiteral("\t\tcounter reject\n")), !split);
        QCOMPARE(text.contains(QStringLiteral("ip daddr { 10.64.0.0/16 } reject")), split);
        QCOMPARE(text.contains(QStringLiteral("ip6 daddr { fd00::/64 } reject")), split);
        // The inbound side of the same promise: a packet claiming to come from a tunnel prefix is
        // dropped silently, while outgoing ones are rejected so that local programs learn of it at
        // once.
        QCOMPARE(text.contains(QStringLiteral("ip saddr { 10.64.0.0/16 } drop")), split);
        // DNS: everywhere else blocked, or only to the configuration's servers outside the tunnel.
        QCOMPARE(text.contains(QStringLiteral("\t\tmeta l4proto { tcp, udp } th dport 53 reject\n")), !split);
        // This rule ends in the same words as the general DNS reject checked above, which is why
        // that needle starts with two tabs: they keep it from matching here.
        QCOMPARE(text.contains(QStringLiteral("ip daddr 10.64.0.1 meta l4proto { tcp, udp } th dport 53 reject")),
                 split);
        // In the other rows the prefix reject does not exist and its index would be -1, so the
        // order means something for a split tunnel only.
        if (split) {
            // The tunnel comes first; the prefixes' reject before the LAN allowance, which
            // would otherwise let 10.64.0.0/16 out as part of 10.0.0.0/8.
            QVERIFY(outputLine(text, QStringLiteral("oifname \"vm42n1\" accept"))
                    < outputLine(text, QStringLiteral("ip daddr { 10.64.0.0/16 } reject")));
            QVERIFY(outputLine(text, QStringLiteral("ip daddr { 10.64.0.0/16 } reject"))
                    < outputLine(text, QStringLiteral("224.0.0.0/24")));
        }
    }

    // A mark proves nothing (CAP_NET_RAW may set one): every marked hole, the service's
    // lookups and the endpoints alike, is for the owner's sockets alone, and the lookups
    // only go to the resolvers the service asks.
    void markedHolesAreTheOwnersAlone_data()
    {
        QTest::addColumn<FirewallOwner>("owner");
        QTest::addColumn<QString>("ownerMatch");
        QTest::newRow("the unit's cgroup") << unitOwner << unitOwnerMatch;
        QTest::newRow("no cgroup of its own: root") << FirewallOwner{} << QStringLiteral("meta skuid 0");
        QTest::newRow("a cgroup name nft could misread: root")
            << FirewallOwner{QStringLiteral("a\" accept"), 1} << QStringLiteral("meta skuid 0");
    }
    void markedHolesAreTheOwnersAlone()
    {
        QFETCH(FirewallOwner, owner);
        QFETCH(QString, ownerMatch);
        FirewallPolicy p = policy(FirewallPolicy::Mode::tunnel, true, true);
        p.owner = owner;
        const QString text = FirewallRules::transaction(p);
        QCOMPARE(
            markedOutputLines(text, FirewallRules::lookupMark),
            (QStringList{
                QStringLiteral("meta mark 0x0000564e %1 ip daddr { 192.168.1.1 } udp dport 53 accept").arg(ownerMatch),
                QStringLiteral("meta mark 0x0000564e %1 ip6 daddr { 2001:db8:53::1 } udp dport 53 accept")
                    .arg(ownerMatch)}));
        const QStringList endpoints = markedOutputLines(text, exampleTunnel().mark);
        QCOMPARE(endpoints.size(), 2);
        for (const QString &line : endpoints)
            QVERIFY2(line.startsWith(QStringLiteral("meta mark 0x0000ca6c ") + ownerMatch + u' '), qPrintable(line));
        QVERIFY(!text.contains(QStringLiteral("a\"")));

        // Without a resolver to ask, the service's lookups get no hole at all.
        p.lookupServers.clear();
        QVERIFY(markedOutputLines(FirewallRules::transaction(p), FirewallRules::lookupMark).isEmpty());
        QVERIFY(!FirewallRules::transaction(p).contains(QStringLiteral("socket mark 0x0000564e")));
    }

    // The kernel's WireGuard sends from no socket of the service's: its endpoints' hole asks
    // for the mark alone, the service's own lookups still for the owner.
    void theKernelsPacketsToTheEndpointsNeedTheMarkAlone()
    {
        FirewallPolicy p = policy(FirewallPolicy::Mode::tunnel, true, true);
        p.tunnel->sentByKernel = true;
        const QString text = FirewallRules::transaction(p);
        QCOMPARE(markedOutputLines(text, exampleTunnel().mark),
                 (QStringList{QStringLiteral("meta mark 0x0000ca6c ip daddr 203.0.113.7 udp dport 51820 ct mark set "
                                             "meta mark accept"),
                              QStringLiteral("meta mark 0x0000ca6c ip6 daddr 2001:db8::7 udp dport 443 ct mark set "
                                             "meta mark accept")}));
        for (const QString &line : markedOutputLines(text, FirewallRules::lookupMark))
            QVERIFY2(line.contains(unitOwnerMatch), qPrintable(line));
    }

    // Where the service's own cgroup is, as /proc/self/cgroup says it: what nft is given.
    void theOwnersCgroupIsReadFromTheProcessesRecord_data()
    {
        QTest::addColumn<QByteArray>("procCgroup");
        QTest::addColumn<QString>("cgroup");
        QTest::addColumn<int>("level");
        QTest::newRow("a systemd unit") << QByteArray("0::/system.slice/velmora-tunnel-service.service\n")
                                        << QStringLiteral("system.slice/velmora-tunnel-service.service") << 2;
        QTest::newRow("hybrid: the v1 lines first")
            << QByteArray("9:name=systemd:/system.slice/x.service\n1:cpu:/\n0::/system.slice/x.service\n")
            << QStringLiteral("system.slice/x.service") << 2;
        QTest::newRow("an escaped unit name")
            << QByteArray("0::/system.slice/system-velmora\\x2dtest.slice/a@1.service\n")
            << QStringLiteral("system.slice/system-velmora\\x2dtest.slice/a@1.service") << 3;
        QTest::newRow("the root cgroup: none of its own") << QByteArray("0::/\n") << QString() << 0;
        QTest::newRow("cgroup v1 only: none")
            << QByteArray("1:name=systemd:/system.slice/x.service\n") << QString() << 0;
        QTest::newRow("a quote in the name: none") << QByteArray("0::/a\"b\n") << QString() << 0;
        QTest::newRow("a space in the name: none") << QByteArray("0::/a b\n") << QString() << 0;
    }
    void theOwnersCgroupIsReadFromTheProcessesRecord()
    {
        QFETCH(QByteArray, procCgroup);
        QFETCH(QString, cgroup);
        QFETCH(int, level);
        QString why;
        const FirewallOwner owner = FirewallOwnerOf::fromProcCgroup(procCgroup, &why);
        QCOMPARE(owner.cgroup, cgroup);
        QCOMPARE(owner.level, level);
        QCOMPARE(why.isEmpty(), !cgroup.isEmpty());
    }

    // A tunnel with endpoints but an empty device name, as while the device is gone. The endpoints
    // must still be closed to unmarked programs, or an endpoint within a LAN range could be
    // reached through the LAN rule in the meantime.
    void endpointsOutliveTheirDevice()
    {
        FirewallPolicy p = policy(FirewallPolicy::Mode::tunnel, true, true);
        p.tunnel->device.clear();
        const QString text = FirewallRules::transaction(p);
        // An empty name must leave out the device rules altogether rather than produce an oifname
        // match with nothing in it.
        QVERIFY(!text.contains(QStringLiteral("oifname")));
        QVERIFY(!text.contains(QStringLiteral("10.64.0.1")));  // no DNS without the device
        QVERIFY(outputLine(text, QStringLiteral("ip daddr 203.0.113.7 udp dport 51820 reject"))
                < outputLine(text, QStringLiteral("224.0.0.0/24")));
    }

    // Endpoints and mark have to survive on disk, so that a service starting anew can write the
    // endpoint rules before a device exists. save returns an empty string on success and the error
    // text otherwise.
    void intentKeepsTheEndpoints()
    {
        QTemporaryDir dir;
        const IntentFile file(dir.path());
        Intent intent;
        intent.tunnelWanted = true;
        intent.endpoints = exampleTunnel().endpoints;
        intent.mark = 51820;
        QCOMPARE(file.save(intent), QString());
        QVERIFY(file.load() == intent);
    }

    void aDeviceNameNftCouldMisreadOpensNothing()
    {
        FirewallPolicy p = policy(FirewallPolicy::Mode::tunnel, false, true);
        // Pasted between quotes this would read oifname "x" accept # and so on: the quote closes
        // the name, accept becomes the verdict, and # turns the rest of the line into a comment.
        p.tunnel->device = QStringLiteral("x\" accept #");
        const QString text = FirewallRules::transaction(p);
        QVERIFY(!text.contains(QStringLiteral("x\"")));
        // The whole tunnel is left out, endpoints included, not just the device rules. What
        // remains is the blocking part, as the DNS reject below shows, so a bad name costs
        // connectivity and opens nothing.
        QVERIFY(!text.contains(QStringLiteral("203.0.113.7")));
        QVERIFY(text.contains(QStringLiteral("th dport 53 reject")));
    }

    void intentFile_data()
    {
        // An empty contents column stands for no file at all. The two settings besides the wanted
        // flag show what load falls back to: the LAN allowed, and no blocking without the tunnel.
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("allowLocal");
        QTest::addColumn<bool>("block");
        QTest::newRow("missing: fresh install, defaults") << QByteArray() << false << true << false;
        QTest::newRow("written") << QByteArray(
            R"({"tunnelWanted":true,"allowLocalNetwork":false,"blockWithoutTunnel":true})")
                                 << true << false << true;
        // The stored flag says false, yet the result is true: one unusable endpoint makes the
        // whole file doubtful, and doubt counts as wanted. The address text contains an nft
        // command, so it must never reach the ruleset as an address.
        QTest::newRow("an endpoint that is no address counts as wanted")
            << QByteArray(R"({"tunnelWanted":false,"endpoints":[{"address":"x; flush ruleset","port":1}]})") << true
            << true << false;
        QTest::newRow("garbage counts as wanted") << QByteArray("\x01{not json") << true << true << false;
        QTest::newRow("no wanted flag counts as wanted")
            << QByteArray(R"({"allowLocalNetwork":false})") << true << true << false;
    }
    void intentFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, wanted);
        QFETCH(bool, allowLocal);
        QFETCH(bool, block);
        QTemporaryDir dir;
        const IntentFile file(dir.path());
        // Skipping the write is what makes the first row a fresh install. Its result differs from
        // garbage on purpose: a missing file means not wanted, an unreadable one means wanted.
        if (!contents.isEmpty())
            writeFile(file.path(), contents);
        const Intent intent = file.load();
        QCOMPARE(intent.tunnelWanted, wanted);
        QCOMPARE(intent.allowLocalNetwork, allowLocal);
        QCOMPARE(intent.blockWithoutTunnel, block);
        // What is saved is what is read back.
        QCOMPARE(file.save(intent), QString());
        // For the doubtful rows this also shows that the cautious reading sticks: tunnelWanted was
        // loaded as true, is saved as true and no longer depends on the bad contents.
        QVERIFY(file.load() == intent);
    }

    void resolvConfIsReplacedAndRestored_data()
    {
        QTest::addColumn<bool>("symlink");
        QTest::newRow("a plain file") << false;
        QTest::newRow("a symbolic link") << true;
    }
    void resolvConfIsReplacedAndRestored()
    {
        QFETCH(bool, symlink);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("stub-resolv.conf"));
        const QString path = dir.filePath(QStringLiteral("resolv.conf"));
        const QByteArray original = "nameserver 192.0.2.53\nsearch example.org\n";
        // With a link the text goes into the target, and resolv.conf itself is created as the link
        // just below; a plain file gets the text directly.
        writeFile(symlink ? target : path, original);
        if (symlink)
            QVERIFY(QFile::link(target, path));
        const QString stateDir = dir.filePath(QStringLiteral("state"));
        QVERIFY(QDir().mkpath(stateDir));
        ResolvConf resolv(stateDir, path, trustInside(dir));
        const QList<QHostAddress> servers = {QHostAddress(QStringLiteral("10.64.0.1")),
                                             QHostAddress(QStringLiteral("fd00::1"))};
        // replace returns an empty string on success and the reason otherwise. The second argument
        // gives the search domains, which end up on the search line.
        QCOMPARE(resolv.replace(servers, {QStringLiteral("corp.example")}), QString());
        QCOMPARE(readFile(path), ResolvConf::contents(servers, {QStringLiteral("corp.example")}));
        QVERIFY(readFile(path).contains("nameserver 10.64.0.1\nnameserver fd00::1\nsearch corp.example\n"));
        QCOMPARE(QFileInfo(path).isSymLink(), symlink);  // a link stays a link (resolvconf keeps owning it)
        // The network's own resolvers are still known: the service asks them itself.
        QCOMPARE(resolv.networkServers(), QList<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.53"))});
        // A second tunnel keeps the machine's original as the backup, not ours.
        QCOMPARE(resolv.replace({QHostAddress(QStringLiteral("10.64.0.2"))}, {}), QString());
        QVERIFY(resolv.hasBackup());
        // A new instance (the service after a crash) finds the backup and restores it.
        ResolvConf afterCrash(stateDir, path, trustInside(dir));
        // restore works the other way round from replace: it returns a line telling what it did,
        // or failed to do, and an empty string when there was nothing to restore.
        QVERIFY(!afterCrash.restore().isEmpty());
        QCOMPARE(readFile(path), original);
        QCOMPARE(QFileInfo(path).isSymLink(), symlink);
        // A successful restore uses up the backup. If it stayed, a later start would write this
        // old text over whatever the network has configured since.
        QVERIFY(!afterCrash.hasBackup());
        QVERIFY(afterCrash.restore().isEmpty());  // nothing more to do
        QCOMPARE(readFile(path), original);
        // The same answer as before, but with the backup gone and the original text back in place
        // it no longer depends on the backup.
        QCOMPARE(afterCrash.networkServers(), QList<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.53"))});
    }

    // With systemd-resolved the file names its stub, whose own questions upstream carry no
    // mark of the service's: the service asks the servers resolved asks instead (its list for
    // programs that bypass the stub), so that its marked questions leave while all is blocked.
    void theNetworksServersAreResolvedsWhereTheFileNamesItsStub_data()
    {
        QTest::addColumn<QByteArray>("resolvConf");
        QTest::addColumn<QByteArray>("resolvedList");
        QTest::addColumn<QStringList>("expected");
        const QByteArray list = "# resolved's\nnameserver 192.0.2.53\nnameserver 2001:db8::53\n";
        QTest::newRow("the stub") << QByteArray("nameserver 127.0.0.53\noptions edns0 trust-ad\n") << list
                                  << QStringList{QStringLiteral("192.0.2.53"), QStringLiteral("2001:db8::53")};
        QTest::newRow("the stub, resolved's list missing")
            << QByteArray("nameserver 127.0.0.53\n") << QByteArray() << QStringList{QStringLiteral("127.0.0.53")};
        QTest::newRow("a server beside the stub")
            << QByteArray("nameserver 127.0.0.53\nnameserver 198.51.100.53\n") << list
            << QStringList{QStringLiteral("127.0.0.53"), QStringLiteral("198.51.100.53")};
    }
    void theNetworksServersAreResolvedsWhereTheFileNamesItsStub()
    {
        QFETCH(QByteArray, resolvConf);
        QFETCH(QByteArray, resolvedList);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("resolv.conf"));
        const QString listPath = dir.filePath(QStringLiteral("resolved-resolv.conf"));
        writeFile(path, resolvConf);
        if (!resolvedList.isEmpty())
            writeFile(listPath, resolvedList);
        const ResolvConf resolv(dir.path(), path, trustInside(dir), listPath);
        QStringList servers;
        for (const QHostAddress &server : resolv.networkServers())
            servers << server.toString();
        QCOMPARE(servers, expected);
    }

    // /etc/resolv.conf may point anywhere: the service reads and writes it only where no one
    // but root could have chosen what it is, never creates it, and never blocks on it.
    void resolvConfIsUsedOnlyWhereNoUserCanSwapIt_data()
    {
        QTest::addColumn<Layout>("layout");
        // Holds a part of the expected error, not all of it, since the full text may carry paths
        // of the temporary folder. Plain literals can be streamed into this column because Qt Test
        // turns them into QString.
        QTest::addColumn<QString>("refusal");  // empty: used
        QTest::newRow("a link into a safe folder") << Layout::linkIntoSafeFolder << QString();
        QTest::newRow("a link into a folder others may write")
            << Layout::linkIntoFolderOthersMayWrite << "which others than root may change";
        QTest::newRow("a file others may write") << Layout::fileOthersMayWrite << "may be changed by others than root";
        QTest::newRow("a FIFO") << Layout::fifo << "is not a regular file";
        QTest::newRow("a link to nothing") << Layout::danglingLink << "cannot be resolved";
    }
    void resolvConfIsUsedOnlyWhereNoUserCanSwapIt()
    {
        QFETCH(Layout, layout);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QByteArray original = "nameserver 192.0.2.53\n";
        for (const char *folder : {"etc", "run", "open", "state"})
            QVERIFY(QDir(dir.path()).mkdir(QLatin1String(folder)));
        // chmod sets the mode exactly, whereas the mode given when a folder is created is cut down
        // by the umask. There is no sticky bit, so other users could rename or replace files in
        // here.
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("open")).constData(), 0777) == 0);
        const QString path = dir.filePath(QStringLiteral("etc/resolv.conf"));
        // The file whose contents are checked at the end: resolv.conf itself, unless a layout
        // below makes that a link and moves the contents elsewhere.
        QString target = path;
        switch (layout) {
        case Layout::linkIntoSafeFolder:
        case Layout::linkIntoFolderOthersMayWrite:
            target = dir.filePath(layout == Layout::linkIntoSafeFolder ? "run/resolv.conf" : "open/resolv.conf");
            writeFile(target, original);
            QVERIFY(QFile::link(target, path));
            break;
        case Layout::fileOthersMayWrite:
            writeFile(path, original);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
            break;
        case Layout::fifo:
            // Opening a FIFO for reading waits for a writer, and there is none. If the service
            // opened it the ordinary way, this row would hang instead of failing.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
            break;
        case Layout::danglingLink:
            // Left uncreated on purpose: a symbolic link can be made to a name that does not
            // exist, and the check below makes sure replace has not created it by writing through
            // the link.
            target = dir.filePath(QStringLiteral("run/missing.conf"));
            QVERIFY(QFile::link(target, path));
            break;
        }
        ResolvConf resolv(dir.filePath(QStringLiteral("state")), path, trustInside(dir));
        const QString error = resolv.replace({QHostAddress(QStringLiteral("10.64.0.1"))}, {});
        if (refusal.isEmpty()) {
            QCOMPARE(error, QString());
            QVERIFY(readFile(target).contains("nameserver 10.64.0.1"));
            QVERIFY(!resolv.restore().isEmpty());
            QCOMPARE(readFile(target), original);
            return;
        }
        QVERIFY2(error.contains(refusal), qPrintable(error));
        // A refusal must leave no backup behind, or a later restore would believe a file had been
        // replaced and try to write to it.
        QVERIFY(!resolv.hasBackup());
        // Reading the FIFO here would block the test itself. For the dangling link the "<missing>"
        // marker is the expected result, since it proves that no file was made.
        if (layout != Layout::fifo)
            QCOMPARE(readFile(target), layout == Layout::danglingLink ? QByteArray("<missing>") : original);
        QVERIFY(resolv.networkServers().isEmpty());  // not read either
    }

    // What the restore writes to: the file it replaced and nothing else, and never a new one.
    void resolvConfIsRestoredOnlyIntoTheFileReplaced_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("the file removed: not made again") << "remove"
                                                          << "could not restore";
        QTest::newRow("another file renamed over it: left as it is") << "rename"
                                                                     << "is another file than the one replaced";
        QTest::newRow("its link turned to a folder others may write") << "retarget"
                                                                      << "which others than root may change";
    }
    void resolvConfIsRestoredOnlyIntoTheFileReplaced()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        for (const char *folder : {"etc", "run", "open", "state"})
            QVERIFY(QDir(dir.path()).mkdir(QLatin1String(folder)));
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("open")).constData(), 0777) == 0);
        const QString path = dir.filePath(QStringLiteral("etc/resolv.conf"));
        const QString target = dir.filePath(QStringLiteral("run/resolv.conf"));
        const QString elsewhere = dir.filePath(QStringLiteral("open/resolv.conf"));
        writeFile(target, "nameserver 192.0.2.53\n");
        writeFile(elsewhere, "the user's file\n");
        QVERIFY(QFile::link(target, path));
        ResolvConf resolv(dir.filePath(QStringLiteral("state")), path, trustInside(dir));
        // Has to succeed first: it makes the backup and settles which file counts as the one
        // replaced. The cases below change things between this call and the restore.
        QCOMPARE(resolv.replace({QHostAddress(QStringLiteral("10.64.0.1"))}, {}), QString());
        if (meanwhile == QLatin1String("remove")) {
            QVERIFY(QFile::remove(target));
        } else if (meanwhile == QLatin1String("rename")) {
            // Written beside the target and renamed over it, which puts a different file under the
            // same name. Writing to the target directly would keep its inode, and the restore
            // could not tell the difference.
            writeFile(target + QStringLiteral(".new"), "nameserver 192.0.2.99\n");
            // The system call is used because QFile::rename refuses to overwrite an existing file.
            QVERIFY(::rename(QFile::encodeName(target + ".new").constData(), QFile::encodeName(target).constData())
                    == 0);
        } else {
            // Just the link changes; run/resolv.conf still holds the tunnel's servers. A restore
            // that simply followed resolv.conf would now overwrite the file in the open folder.
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(elsewhere, path));
        }
        const QString line = resolv.restore();
        QVERIFY2(line.contains(outcome), qPrintable(line));
        // Checked in all three cases, although only the last one points the link there.
        QCOMPARE(readFile(elsewhere), QByteArray("the user's file\n"));
        if (meanwhile == QLatin1String("remove"))
            QVERIFY(!QFile::exists(target));
        if (meanwhile == QLatin1String("rename"))
            QCOMPARE(readFile(target), QByteArray("nameserver 192.0.2.99\n"));
    }

    // The state folder and the intent in it: no link, no FIFO, the service's own.
    void theStateFolderIsTheServicesAlone()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("state"));
        QVERIFY(QDir().mkdir(state));
        // Starts with the widest permissions, so the 0700 found below must come from
        // prepareOwnFolder and not from how the folder was created.
        QVERIFY(::chmod(QFile::encodeName(state).constData(), 0777) == 0);
        QCOMPARE(SafePath::prepareOwnFolder(state), QString());
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(state).constData(), &status) == 0);
        // st_mode also holds the file type; the mask keeps the twelve permission bits, including
        // set-id and sticky. The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
        const QString linked = dir.filePath(QStringLiteral("linked"));
        QVERIFY(QFile::link(state, linked));
        // The link leads to the folder that was accepted a moment ago and is refused all the same,
        // so the check looks at the link and does not follow it.
        QVERIFY(SafePath::prepareOwnFolder(linked).contains(QStringLiteral("is not a folder")));

        // An intent that is a FIFO or a link is doubt, and doubt blocks; nothing hangs.
        const IntentFile intent(state);
        QVERIFY(::mkfifo(QFile::encodeName(intent.path()).constData(), 0600) == 0);
        QVERIFY(intent.load().tunnelWanted);
        // Clears the name for the next case, because QFile::link fails when something already
        // exists there.
        QVERIFY(QFile::remove(intent.path()));
        writeFile(dir.filePath(QStringLiteral("elsewhere.json")), R"({"tunnelWanted":false})");
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere.json")), intent.path()));
        // The file behind the link says false, so true can only mean that load refused the link
        // instead of reading through it.
        QVERIFY(intent.load().tunnelWanted);
    }

    void nameserversAreReadAsTheSystemResolverReadsThem_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("servers");
        QTest::newRow("in order, both families")
            << QByteArray("nameserver 192.0.2.53\nnameserver 2001:db8::53\n")
            << QStringList{QStringLiteral("192.0.2.53"), QStringLiteral("2001:db8::53")};
        QTest::newRow("tabs, comments, other keys")
            << QByteArray("# nameserver 10.0.0.1\n; nameserver 10.0.0.2\nsearch lan\n\tnameserver\t192.0.2.1  # home\n")
            << QStringList{QStringLiteral("192.0.2.1")};
        // The key must match as a whole word, so "nameservers" does not count even though a valid
        // address follows. A host name is skipped rather than looked up.
        QTest::newRow("not an address, or nothing after the key")
            << QByteArray("nameserver resolver.example\nnameserver\nnameservers 192.0.2.9\n") << QStringList{};
        // A loopback address is handed back like any other; the parser does not judge whether a
        // server is useful.
        QTest::newRow("the resolved stub")
            << QByteArray("nameserver 127.0.0.53\noptions edns0\n") << QStringList{QStringLiteral("127.0.0.53")};
    }
    void nameserversAreReadAsTheSystemResolverReadsThem()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, servers);
        // Compared as text, so that a failure shows readable addresses. The order is part of the
        // comparison, since a resolver tries its servers in the order listed.
        QStringList read;
        for (const QHostAddress &server : ResolvConf::nameservers(text))
            read << server.toString();
        QCOMPARE(read, servers);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The include below brings in the
// meta-object code that Q_OBJECT requires for a class declared in a .cpp file, and has to follow
// the class.
QTEST_GUILESS_MAIN(TestFirewallRules)
#include "tst_firewall_rules.moc"
