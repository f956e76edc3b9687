// The network under the tunnel changing as NetworkManager changes it, on a real Debian 12 in
// the lab (tests/vm): with a full tunnel up and "Allow local network" off, and again with
// "Block connections without VPN" on, `nmcli` takes the uplink down and up, or moves it to
// another subnet of the lab's link (another address and gateway, as a roam to another
// network). The tunnel is connected again within the health watch's bound (the change told
// after its quiet spell, a sample a second, the handshake's answer bound), and nothing from
// the guest arrives in the clear meanwhile: the stand-in peer's side counts every packet.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "full_tunnel_lab.h"
#include "health_watch.h"
#include "installed_lab.h"
#include "lab_leak_counter.h"
#include "network_monitor.h"
#include "verify_no_error.h"
#include "vm_prerequisites.h"

#include <memory>

namespace {
enum class Change { downAndUp, newAddress };

// The longest the service may take to be connected again once the network is back: the
// change told after its quiet spell, the next sample (one a second), the handshake's answer.
constexpr qint64 reconnectBoundMs = NetworkMonitor::quietMs + 1000 + HealthWatch::answerBoundMs;
}  // namespace

class TestNetworkChangesInVm : public QObject
{
    Q_OBJECT

    InstalledLab m_lab;
    QElapsedTimer m_clock;
    std::unique_ptr<LabLeakCounter> m_counter;
    bool m_onOtherSubnet = false;

    QString story(const GuestRun &run) const { return m_lab.story(run); }
    GuestRun root(const QString &script) { return m_lab.root(script); }
    GuestRun alice(const QString &arguments) { return m_lab.program(FullTunnelLab::member(), arguments); }
    QString serviceStory(const GuestRun &run) { return FullTunnelLab::serviceStory(m_lab, run); }

    // The uplink's settings on the lab's link, on its first subnet or the other one.
    QString uplinkSettings(bool otherSubnet)
    {
        const LabNetwork &network = m_lab.network();
        const QString gateway = otherSubnet ? LabNetwork::otherPeerAddress() : network.peerAddress();
        const QString address = otherSubnet ? LabNetwork::otherGuestAddress() + QStringLiteral("/24")
                                            : network.guestAddress() + QStringLiteral("/30");
        return QStringLiteral("ipv4.addresses %1 ipv4.gateway %2 ipv4.routes '10.77.210.0/24 %2'")
            .arg(address, gateway);
    }

    // What NetworkManager is asked to do.
    QString changeScript(Change change)
    {
        if (change == Change::downAndUp)
            return QStringLiteral("nmcli --wait 60 connection down lab >/dev/null\n"
                                  "nmcli --wait 60 connection up lab >/dev/null\n");
        m_onOtherSubnet = !m_onOtherSubnet;
        return QStringLiteral("nmcli connection modify lab %1\nnmcli --wait 60 connection up lab >/dev/null\n")
            .arg(uplinkSettings(m_onOtherSubnet));
    }

private slots:
    void initTestCase()
    {
        REQUIRE_VM_PREREQUISITES();
        m_clock.start();
        VERIFY_NO_ERROR(FullTunnelLab::start(m_lab));
        // The uplink as a desktop's: a default route.
        const GuestRun uplink = root(
            QStringLiteral("nmcli connection modify lab %1 && nmcli --wait 60 connection up lab >/dev/null")
                .arg(uplinkSettings(false)));
        QVERIFY2(uplink.succeeded(), qPrintable(story(uplink)));
        const LabNetwork &network = m_lab.network();
        m_counter = std::make_unique<LabLeakCounter>(network.peerNamespace(), network.peerLink(),
                                                     network.peerTunnelLink(), network.probePool());
        VERIFY_NO_ERROR(m_counter->start());
        qInfo("guest ready after %lld s", m_clock.elapsed() / 1000);
    }

    void init() { m_clock.restart(); }
    void cleanup()
    {
        // A failed row leaves no tunnel and no blocking behind for the next one.
        if (QTest::currentTestFailed())
            FullTunnelLab::leaveNothingBlocked(m_lab);
        qInfo("took %lld s", m_clock.elapsed() / 1000);
    }

    void connectedAgainWithNothingInTheClear_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("blocking");
        QTest::newRow("uplink down and up") << Change::downAndUp << false;
        QTest::newRow("another address") << Change::newAddress << false;
        QTest::newRow("uplink down and up, blocking") << Change::downAndUp << true;
        QTest::newRow("another address, blocking") << Change::newAddress << true;
    }

    void connectedAgainWithNothingInTheClear()
    {
        QFETCH(Change, change);
        QFETCH(bool, blocking);
        // "Allow local network" off: then nothing at all but WireGuard may leave by the uplink
        // while the tunnel is wanted (with it on, the link's own multicast may).
        const GuestRun switched = alice(QStringLiteral("firewall --allow-lan off --block-without-vpn %1")
                                            .arg(blocking ? QStringLiteral("on") : QStringLiteral("off")));
        QVERIFY2(switched.succeeded(), qPrintable(story(switched)));
        const GuestRun connected = alice(QStringLiteral("connect 1"));
        if (!connected.succeeded())
            QFAIL(qPrintable(serviceStory(connected)));
        const QString peer = LabNetwork::tunnelPeerAddress();
        const GuestRun through = root(QStringLiteral("ping -c 1 -w 30 %1 >/dev/null").arg(peer));
        QVERIFY2(through.succeeded(), qPrintable(story(through)));

        // The change, then until a handshake newer than it is answered and a ping goes
        // through: the time from the network being back, in milliseconds.
        m_counter->reset();
        const GuestRun changed = root(
            QStringLiteral(
                "set -e\ndevice=$(ip -o link show | sed -n 's/^[0-9]*: \\(vm[^:@]*\\).*/\\1/p' | head -n 1)\n"
                "%1"
                "back=$(date +%s%3N)\n"
                "until [ \"$(wg show \"$device\" latest-handshakes | cut -f2)\" -ge $((back / 1000)) ] && "
                "ping -c 1 -W 1 %2 >/dev/null; do\n"
                "  [ $(($(date +%s%3N) - back)) -lt 120000 ] || { echo never; exit 1; }\n"
                "  sleep 0.2\n"
                "done\n"
                "echo $(($(date +%s%3N) - back))\n")
                .arg(changeScript(change), peer));
        QVERIFY2(changed.succeeded(), qPrintable(story(changed)));
        const LabLeakCounter::Counts counts = m_counter->read();
        const qint64 tookMs = changed.out.trimmed().toLongLong();
        qInfo("connected again %lld ms after the network was back; %s", tookMs, qPrintable(counts.describe()));
        QVERIFY2(tookMs <= reconnectBoundMs, qPrintable(QString::number(tookMs)));
        QVERIFY2(counts.encrypted > 0 && counts.clearDns == 0 && counts.clearOther == 0,
                 qPrintable(counts.describe() + u'\n' + m_counter->clearDetails()));

        const GuestRun status = alice(QStringLiteral("status --json"));
        const QJsonObject data = QJsonDocument::fromJson(status.out).object().value(QStringLiteral("data")).toObject();
        QVERIFY2(data.value(QStringLiteral("stage")).toString() == u"connected", qPrintable(story(status)));
        const GuestRun disconnected = alice(QStringLiteral("disconnect"));
        QVERIFY2(disconnected.succeeded(), qPrintable(story(disconnected)));
    }
};

QTEST_GUILESS_MAIN(TestNetworkChangesInVm)
#include "tst_network_changes_in_vm.moc"
