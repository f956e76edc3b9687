// The tunnel across what happens to a machine's power, on a real Debian 12 in the lab
// (tests/vm): a reboot and a power cut while the tunnel is wanted, with and without "Block
// connections without VPN", and a suspend and wake-up while it is up. A unit of the test's
// pings from early boot on, and every packet the guest sends is counted where it enters the
// lab's bridge (LabPacketCount): with "Allow local network" off, nothing may leave in the
// clear from the first moment of boot until the tunnel is back (Debian's nftables.service,
// which flushes the ruleset at boot, enabled too); after a wake-up the service hears
// logind's PrepareForSleep(false) and provokes a handshake at once.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "installed_lab.h"
#include "lab_packet_count.h"
#include "verify_no_error.h"
#include "vm_prerequisites.h"

using namespace std::chrono_literals;

namespace {
const QString member = QStringLiteral("alice");
// One of the peer's addresses on the link's route: reached in the clear unless blocked.
const QString labAddress = QStringLiteral("10.77.210.9");
// WireGuard tries a handshake again 5 s after one went unanswered (REKEY_TIMEOUT).
constexpr qint64 wireGuardRetryMs = 5000;
}  // namespace

class TestPowerInVm : public QObject
{
    Q_OBJECT

    InstalledLab m_lab;
    LabPacketCount m_count;
    QElapsedTimer m_clock;

    QString story(const GuestRun &run) const { return m_lab.story(run) + u'\n' + m_count.describe(); }
    GuestRun root(const QString &script) { return m_lab.root(script); }
    GuestRun program(const QString &arguments) { return m_lab.program(member, arguments); }

    // The guest's pings through the tunnel answered: the tunnel carries traffic.
    QString pingThroughTunnel()
    {
        const GuestRun ping = root(QStringLiteral("ip route get %1 | grep -q ' dev vm' && ping -c 2 -w 30 %1")
                                       .arg(LabNetwork::tunnelPeerAddress()));
        return ping.succeeded() ? QString() : story(ping);
    }

    // The service's recent log and table, for a failure's message.
    QString serviceStory()
    {
        return QString::fromUtf8(root(QStringLiteral("journalctl -b -u velmora-tunnel-service -o short-monotonic | "
                                                     "tail -n 40; nft list table inet velmora"))
                                     .out);
    }

    // The service's log of this boot: the guest's monotonic clock in microseconds, and each message.
    QList<std::pair<qint64, QString>> serviceLog()
    {
        const GuestRun journal = root(QStringLiteral("journalctl -b -u velmora-tunnel-service -o json "
                                                     "--output-fields=MESSAGE"));
        QList<std::pair<qint64, QString>> log;
        for (const QByteArray &line : journal.out.split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (!entry.isEmpty())
                log.append({entry.value(QStringLiteral("__MONOTONIC_TIMESTAMP")).toString().toLongLong(),
                            entry.value(QStringLiteral("MESSAGE")).toString()});
        }
        return log;
    }

    QString connect()
    {
        const GuestRun connected = program(QStringLiteral("connect 1"));
        const QString error = connected.succeeded() ? pingThroughTunnel() : story(connected);
        return error.isEmpty() ? error : error + u'\n' + serviceStory();
    }

    // The guest running and its system started: a row that failed half-way may have left it
    // booting, or off.
    QString systemUp()
    {
        if (!m_lab.guest().isRunning()) {
            if (const QString error = m_lab.guest().boot(InstalledLab::bootLimit); !error.isEmpty())
                return error;
        }
        return m_lab.guest().waitForSystem(InstalledLab::bootLimit);
    }

    bool firewallPresent() { return root(QStringLiteral("nft list table inet velmora >/dev/null")).succeeded(); }

private slots:
    void initTestCase()
    {
        REQUIRE_VM_PREREQUISITES();
        m_clock.start();
        VERIFY_NO_ERROR(m_lab.start({.suspendToRam = true}));
        const GuestRun installed = m_lab.install();
        QVERIFY2(installed.succeeded(), qPrintable(story(installed)));
        VERIFY_NO_ERROR(m_lab.addMember(member));
        // Debian's ruleset loader, which the boot unit and the service are ordered after, and
        // the test's sender from early boot on.
        const GuestRun units = m_lab.guest().write(
            QStringLiteral("/etc/systemd/system/") + LabPacketCount::senderUnitName(),
            LabPacketCount::senderUnit(labAddress, LabNetwork::tunnelPeerAddress()).toUtf8(), 0644,
            InstalledLab::commandLimit);
        QVERIFY2(units.succeeded(), qPrintable(story(units)));
        const GuestRun enabled = root(
            QStringLiteral("systemctl enable --now nftables.service %1").arg(LabPacketCount::senderUnitName()));
        QVERIFY2(enabled.succeeded(), qPrintable(story(enabled)));
        VERIFY_NO_ERROR(m_count.start(m_lab.network().netns(), m_lab.network().tap(), m_lab.network().probePool()));
        // The lab's addresses are all in 10/8: allowed as the local network, nothing would count as a leak.
        const GuestRun local = program(QStringLiteral("firewall --allow-lan off"));
        QVERIFY2(local.succeeded(), qPrintable(story(local)));
        qInfo("installed, member added, after %lld s", m_clock.elapsed() / 1000);
    }

    void init() { m_clock.restart(); }
    void cleanup() { qInfo("took %lld s", m_clock.elapsed() / 1000); }

    void nothingLeaksFromBootUntilTheTunnelIsBack_data()
    {
        QTest::addColumn<bool>("powerCut");
        QTest::addColumn<bool>("blockWithoutTunnel");
        // In this order, so that each power cut follows a change of the switch.
        QTest::newRow("reboot, tunnel wanted") << false << false;
        QTest::newRow("reboot, blocking without the tunnel") << false << true;
        QTest::newRow("power cut, tunnel wanted") << true << false;
        QTest::newRow("power cut, blocking without the tunnel") << true << true;
    }

    void nothingLeaksFromBootUntilTheTunnelIsBack()
    {
        QFETCH(bool, powerCut);
        QFETCH(bool, blockWithoutTunnel);
        VERIFY_NO_ERROR(systemUp());
        VERIFY_NO_ERROR(connect());
        // The switch last, just before the power goes: the service's last word must be on disk.
        const GuestRun switched = program(
            QStringLiteral("firewall --block-without-vpn %1").arg(blockWithoutTunnel ? "on" : "off"));
        QVERIFY2(switched.succeeded(), qPrintable(story(switched)));

        m_count.reset();
        if (powerCut) {
            // At once, as power goes: what the service wrote must already be on the disk.
            m_lab.guest().kill();
            VERIFY_NO_ERROR(m_lab.guest().boot(InstalledLab::bootLimit));
        } else {
            QString shutdown;
            VERIFY_NO_ERROR(m_lab.guest().reboot(InstalledLab::bootLimit, [&] {
                // Blocking, nothing but the tunnel may leave at any time, the shutdown too;
                // otherwise the configuration's routes decide until the service stops.
                if (blockWithoutTunnel && m_count.clear() != 0)
                    shutdown = QStringLiteral("in the clear during the shutdown: ") + m_count.describe();
                m_count.reset();
            }));
            VERIFY_NO_ERROR(shutdown);
        }
        VERIFY_NO_ERROR(m_lab.guest().waitForSystem(InstalledLab::bootLimit));
        // The service's intent as it last wrote it, the switch just before the power went included.
        const GuestRun intentFile = root(QStringLiteral("cat /var/lib/velmora-tunnel-service/intent.json"));
        const QJsonObject intent = QJsonDocument::fromJson(intentFile.out).object();
        QVERIFY2(intent.value(QStringLiteral("tunnelWanted")).toBool()
                     && intent.value(QStringLiteral("blockWithoutTunnel")).toBool() == blockWithoutTunnel,
                 qPrintable(story(intentFile)));
        // The link is up again (NetworkManager), the sender has been pinging all along; a few
        // more tries of the test's own, and still nothing may have left in the clear.
        const GuestRun tries = root(QStringLiteral("ip -4 -o addr show dev eth0 | grep -q inet && "
                                                   "! ping -n -c 3 -W 1 %1")
                                        .arg(labAddress));
        QVERIFY2(tries.succeeded(), qPrintable(story(tries)));
        QVERIFY2(firewallPresent(), qPrintable(m_count.describe()));
        QVERIFY2(m_count.clear() == 0, qPrintable(m_count.describe()));

        // The user connects again (the window is not running: nobody logged in).
        VERIFY_NO_ERROR(connect());
        QVERIFY2(m_count.count(LabPacketCount::Kind::endpoint) > 0, qPrintable(m_count.describe()));
        const GuestRun beside = root(QStringLiteral("ping -n -c 2 -W 2 %1").arg(labAddress));
        if (blockWithoutTunnel) {
            // Locked down like a full tunnel: nothing but the tunnel, also once it is back.
            QVERIFY2(!beside.succeeded(), qPrintable(story(beside)));
            QCOMPARE(m_count.clear(), 0);
        } else {
            // Back, the configuration routes only the peer's tunnel network: the rest goes as
            // routed, and the count sees it.
            QVERIFY2(beside.succeeded(), qPrintable(story(beside)));
            QVERIFY2(m_count.count(LabPacketCount::Kind::clearPing) > 0, qPrintable(m_count.describe()));
        }
        const GuestRun disconnected = program(QStringLiteral("disconnect"));
        QVERIFY2(disconnected.succeeded(), qPrintable(story(disconnected)));
    }

    void aWakeUpProvokesAHandshakeAtOnce()
    {
        VERIFY_NO_ERROR(systemUp());
        const GuestRun switched = program(QStringLiteral("firewall --block-without-vpn off"));
        QVERIFY2(switched.succeeded(), qPrintable(story(switched)));
        VERIFY_NO_ERROR(connect());
        const GuestRun following = root(QStringLiteral("! journalctl -b -u velmora-tunnel-service -o cat | "
                                                       "grep 'not following suspend'"));
        QVERIFY2(following.succeeded(), qPrintable(story(following)));

        VERIFY_NO_ERROR(m_lab.guest().suspend(InstalledLab::commandLimit));
        m_count.reset();
        QElapsedTimer sinceWake;
        sinceWake.start();
        VERIFY_NO_ERROR(m_lab.guest().wake(InstalledLab::commandLimit));
        // The data flows on and no keys expired: only a provoked handshake starts one now,
        // sooner than WireGuard's own next try would.
        QVERIFY2(QTest::qWaitFor([&] { return m_count.count(LabPacketCount::Kind::handshakeInitiation) > 0; },
                                 int(wireGuardRetryMs)),
                 qPrintable(m_count.describe() + u'\n' + serviceStory()));
        qInfo("a handshake initiation reached the peer %lld ms after the wake-up", sinceWake.elapsed());
        // logind's PrepareForSleep(false) reached the service, which provoked one at once
        // (its own clock: NetworkManager also takes the link down and up across a suspend,
        // which the network monitor follows).
        qint64 heardUs = -1;
        qint64 provokedUs = -1;
        for (const auto &[atUs, message] : serviceLog()) {
            if (message.endsWith(QStringLiteral("health: checking after resume")))
                heardUs = atUs;
            else if (heardUs >= 0 && provokedUs < 0 && message.endsWith(QStringLiteral("health: handshake provoked")))
                provokedUs = atUs;
        }
        QVERIFY2(heardUs >= 0 && provokedUs >= 0, qPrintable(serviceStory()));
        qInfo("the service provoked a handshake %lld ms after it heard of the resume", (provokedUs - heardUs) / 1000);
        QVERIFY2(provokedUs - heardUs <= 1000000, qPrintable(serviceStory()));
        VERIFY_NO_ERROR(pingThroughTunnel());
        const GuestRun disconnected = program(QStringLiteral("disconnect"));
        QVERIFY2(disconnected.succeeded(), qPrintable(story(disconnected)));
    }
};

QTEST_GUILESS_MAIN(TestPowerInVm)
#include "tst_power_in_vm.moc"
