// The package's life on a real Debian 12 in the lab (tests/vm): installed and connected, with
// the member's window running as after a login, then upgraded with apt to the next version
// (this build packed again under a higher one): the service restarts, the window brings the
// tunnel back by itself, and with "Block connections without VPN" on nothing the guest sends
// (a unit of the test's pings all along) leaves in the clear meanwhile, counted where it
// enters the lab's bridge. `apt remove` then leaves the network as it was before the install
// (nft ruleset, policy rules, routes, links, resolv.conf) and `apt purge` the disk too (the
// state folder with the intent, the settings file, the units' enablement).
#include <QElapsedTimer>
#include <QtTest>

#include "installed_lab.h"
#include "lab_packet_count.h"
#include "verify_no_error.h"
#include "vm_prerequisites.h"

namespace {
const QString member = QStringLiteral("alice");
const QString labAddress = QStringLiteral("10.77.210.9");
const QString nextVersion = QStringLiteral(VELMORA_VERSION "+lab1");
// What the product touches on the network, each under its own heading; only the service's
// devices among the links (the kernel numbers the others anew).
const QString networkState = QStringLiteral("echo '# nft'; nft list ruleset\n"
                                            "echo '# rules'; ip rule show; ip -6 rule show\n"
                                            "echo '# routes'; ip route show table all; ip -6 route show table all\n"
                                            "echo '# devices'; ip -o link show | grep -o ': vm[^:@]*' || true\n"
                                            "echo '# resolv.conf'; ls -l /etc/resolv.conf | sed 's/.* -> //'; "
                                            "cat /etc/resolv.conf\n"
                                            "echo '# sysctl'; sysctl net.ipv4.conf.all.src_valid_mark\n");
// Whatever the package or its service made on the disk, outside the users' own folders.
const QString packageTraces = QStringLiteral(
    "ls -d /var/lib/velmora-tunnel-service /etc/default/velmora-tunnel-service "
    "/etc/systemd/system/velmora-tunnel-* /etc/systemd/system/*/velmora-tunnel-* "
    "/lib/systemd/system/nftables.service.d/velmora-* /run/velmora "
    "/var/lib/systemd/deb-systemd-helper-*/velmora-tunnel-* "
    "/var/lib/systemd/deb-systemd-helper-*/*/velmora-tunnel-* 2>/dev/null || true");
}  // namespace

class TestUpgradeInVm : public QObject
{
    Q_OBJECT

    InstalledLab m_lab;
    LabPacketCount m_count;
    QElapsedTimer m_clock;
    QByteArray m_networkBefore;

    QString story(const GuestRun &run) const { return m_lab.story(run) + u'\n' + m_count.describe(); }
    GuestRun root(const QString &script) { return m_lab.root(script); }
    GuestRun program(const QString &arguments) { return m_lab.program(member, arguments); }

    // The tunnel carries traffic again, within the bound the window's reconnection takes.
    QString tunnelCarries(int seconds)
    {
        const GuestRun ping = root(
            QStringLiteral("for k in $(seq %2); do ip route get %1 2>/dev/null | grep -q ' dev vm' && "
                           "ping -n -c 1 -W 1 %1 >/dev/null && exit 0; sleep 1; done; exit 1")
                .arg(LabNetwork::tunnelPeerAddress())
                .arg(seconds));
        if (ping.succeeded())
            return {};
        const GuestRun why = root(
            QStringLiteral("tail -n 20 /home/%1/window.log; journalctl -b -u velmora-tunnel-service "
                           "-o cat | tail -n 30")
                .arg(member));
        return m_count.describe() + u'\n' + QString::fromUtf8(why.out);
    }

private slots:
    void initTestCase()
    {
        REQUIRE_VM_PREREQUISITES();
        m_clock.start();
        VERIFY_NO_ERROR(m_lab.start());
        const GuestRun before = root(networkState);
        QVERIFY2(before.succeeded(), qPrintable(story(before)));
        m_networkBefore = before.out;
        const GuestRun installed = m_lab.install();
        QVERIFY2(installed.succeeded(), qPrintable(story(installed)));
        VERIFY_NO_ERROR(m_lab.addMember(member));
        const GuestRun unit = m_lab.guest().write(
            QStringLiteral("/etc/systemd/system/") + LabPacketCount::senderUnitName(),
            LabPacketCount::senderUnit(labAddress, LabNetwork::tunnelPeerAddress()).toUtf8(), 0644,
            InstalledLab::commandLimit);
        QVERIFY2(unit.succeeded(), qPrintable(story(unit)));
        const GuestRun sending = root(QStringLiteral("systemctl enable --now ") + LabPacketCount::senderUnitName());
        QVERIFY2(sending.succeeded(), qPrintable(story(sending)));
        VERIFY_NO_ERROR(m_count.start(m_lab.network().netns(), m_lab.network().tap(), m_lab.network().probePool()));
        // The lab is all in 10/8, the local network: off, and everything but the tunnel blocked.
        const GuestRun switches = program(QStringLiteral("firewall --allow-lan off --block-without-vpn on"));
        QVERIFY2(switches.succeeded(), qPrintable(story(switches)));
        const GuestRun connected = program(QStringLiteral("connect 1"));
        QVERIFY2(connected.succeeded(), qPrintable(story(connected)));
        VERIFY_NO_ERROR(tunnelCarries(30));
        // Started after the choice was stored (a window reads its store once), it finds the
        // tunnel up and wants it as the user left it.
        VERIFY_NO_ERROR(m_lab.startWindow(member));
        qInfo("installed and connected after %lld s", m_clock.elapsed() / 1000);
    }

    void init() { m_clock.restart(); }
    void cleanup() { qInfo("took %lld s", m_clock.elapsed() / 1000); }

    void anUpgradeBringsTheTunnelBackWithNothingInTheClear()
    {
        const GuestRun servicePid = root(QStringLiteral("systemctl show -P MainPID velmora-tunnel-service"));
        m_count.reset();
        const GuestRun upgraded = m_lab.installNextVersion(nextVersion);
        QVERIFY2(upgraded.succeeded(), qPrintable(story(upgraded)));
        QVERIFY2(upgraded.out.contains("1 upgraded"), qPrintable(story(upgraded)));
        const GuestRun version = root(QStringLiteral("dpkg-query -W -f '${Version}' velmora-vpn"));
        QCOMPARE(QString::fromUtf8(version.out), nextVersion);
        // Restarted by the package: another process, running.
        const GuestRun restarted = root(QStringLiteral("systemctl is-active velmora-tunnel-service && "
                                                       "systemctl show -P MainPID velmora-tunnel-service"));
        QVERIFY2(restarted.succeeded(), qPrintable(story(restarted)));
        QVERIFY2(restarted.out.trimmed().split('\n').last() != servicePid.out.trimmed(), qPrintable(story(restarted)));
        // Nobody connected again: the window saw its service come back and brought the tunnel back.
        VERIFY_NO_ERROR(tunnelCarries(90));
        const GuestRun beside = root(QStringLiteral("! ping -n -c 2 -W 2 %1").arg(labAddress));
        QVERIFY2(beside.succeeded(), qPrintable(story(beside)));
        QVERIFY2(m_count.clear() == 0, qPrintable(m_count.describe()));
        QVERIFY2(m_count.count(LabPacketCount::Kind::endpoint) > 0, qPrintable(m_count.describe()));
    }

    void removalLeavesTheNetworkAsBeforeTheInstall()
    {
        const GuestRun removed = root(QStringLiteral("DEBIAN_FRONTEND=noninteractive apt remove -y velmora-vpn"));
        QVERIFY2(removed.succeeded(), qPrintable(story(removed)));
        const GuestRun after = root(networkState);
        QVERIFY2(after.succeeded(), qPrintable(story(after)));
        QCOMPARE(QString::fromUtf8(after.out), QString::fromUtf8(m_networkBefore));
        // Nothing blocks any more: the guest reaches the lab in the clear as before.
        const GuestRun reached = root(QStringLiteral("ping -n -c 1 -W 5 %1").arg(labAddress));
        QVERIFY2(reached.succeeded(), qPrintable(story(reached)));
    }

    void purgeRemovesWhatThePackageKept()
    {
        const GuestRun kept = root(packageTraces);
        qInfo("kept after removal:\n%s", kept.out.constData());
        const GuestRun purged = root(QStringLiteral("DEBIAN_FRONTEND=noninteractive apt purge -y velmora-vpn"));
        QVERIFY2(purged.succeeded(), qPrintable(story(purged)));
        const GuestRun left = root(packageTraces);
        QVERIFY2(left.succeeded(), qPrintable(story(left)));
        QCOMPARE(QString::fromUtf8(left.out), QString());
        const GuestRun dpkg = root(QStringLiteral("dpkg-query -W -f '${db:Status-Status}' velmora-vpn 2>&1"));
        QVERIFY2(!dpkg.out.contains("config-files"), qPrintable(story(dpkg)));
    }
};

QTEST_GUILESS_MAIN(TestUpgradeInVm)
#include "tst_upgrade_in_vm.moc"
