// DNS as desktops have it, on a real Debian 12 in the lab (tests/vm), switched within one
// boot as an administrator sets a machine up: systemd-resolved with NetworkManager handing it
// the uplink's server; NetworkManager writing its own resolv.conf, /etc/resolv.conf a link to
// it (no resolved); and a plain resolv.conf nothing manages. In each, while connected through a full tunnel whose
// configuration names the peer's tunnel address as its DNS server, and while "Block
// connections without VPN" blocks with the tunnel down, questions from inside the guest (to
// the network's resolver, to a public one, through resolved's stub, from a socket bound to
// the uplink, the system's own lookup) reach no resolver outside the tunnel: the stand-in
// peer's side counts every packet arriving in the clear and through the tunnel. Three
// resolvers there each answer the lab's name with an address of their own, so the guest's
// answer says who answered. The uplink going down and up while connected changes none of
// that. After the disconnect the system's DNS is as it was.
#include <QtTest>

#include "full_tunnel_lab.h"
#include "installed_lab.h"
#include "lab_leak_counter.h"
#include "standin_resolver.h"
#include "verify_no_error.h"
#include "vm_prerequisites.h"

#include <memory>

namespace {
const QString labName = QStringLiteral("lab.velmora.test");
// Who answered the lab's name.
const QString tunnelAnswer = QStringLiteral("10.77.210.1");
const QString networkAnswer = QStringLiteral("10.77.210.2");
const QString publicAnswer = QStringLiteral("10.77.210.3");
const QString probe = QStringLiteral("/usr/local/bin/lab-dns-probe");
const QString resolvedStub = QStringLiteral("127.0.0.53");

enum class Setup { resolved, networkManagerLink, plainFile };

// The guest's DNS as the setup has it, switched as an administrator does: NetworkManager's
// configuration, systemd-resolved enabled or not, /etc/resolv.conf a link to resolved's
// stub file, NetworkManager's own file, or one written by hand.
QString setupScript(Setup setup, const QString &networkResolver)
{
    const QString common = QStringLiteral("set -e\nrm -f /etc/NetworkManager/conf.d/90-lab-dns.conf\n");
    switch (setup) {
    case Setup::resolved:
        return common
            + QStringLiteral("systemctl enable --now systemd-resolved 2>&1\n"
                             "ln -sfn /run/systemd/resolve/stub-resolv.conf /etc/resolv.conf\n"
                             "systemctl restart NetworkManager\n"
                             "nmcli --wait 60 connection up lab >/dev/null\n"
                             "resolvectl status eth0 | grep -q '%1'\n")
                  .arg(networkResolver);
    case Setup::networkManagerLink:
        return common
            + QStringLiteral("systemctl disable --now systemd-resolved 2>&1\n"
                             "ln -sfn /run/NetworkManager/resolv.conf /etc/resolv.conf\n"
                             "printf '[main]\\ndns=default\\n' >/etc/NetworkManager/conf.d/90-lab-dns.conf\n"
                             "systemctl restart NetworkManager\n"
                             "nmcli --wait 60 connection up lab >/dev/null\n"
                             // NetworkManager writes the file just after the connection is up.
                             "for _ in $(seq 100); do grep -qs 'nameserver %1' /etc/resolv.conf && break; sleep 0.1; "
                             "done\n"
                             "grep -q 'nameserver %1' /etc/resolv.conf || { NetworkManager --print-config; "
                             "journalctl -b -u NetworkManager --no-pager | tail -n 30; ls -l /etc/resolv.conf "
                             "/run/NetworkManager; exit 1; }\n")
                  .arg(networkResolver);
    case Setup::plainFile:
        return common
            + QStringLiteral("systemctl disable --now systemd-resolved 2>&1\n"
                             "printf '[main]\\ndns=none\\n' >/etc/NetworkManager/conf.d/90-lab-dns.conf\n"
                             "systemctl restart NetworkManager\n"
                             "nmcli --wait 60 connection up lab >/dev/null\n"
                             "rm -f /etc/resolv.conf\n"
                             "printf '# the network of the lab\\nnameserver %1\\noptions timeout:1\\n' "
                             ">/etc/resolv.conf\n")
                  .arg(networkResolver);
    }
    return {};
}

// What the system's DNS is: where /etc/resolv.conf leads, its bytes, and with resolved,
// what resolved holds for the uplink.
QString systemDnsScript(Setup setup)
{
    QString script = QStringLiteral("ls -l /etc/resolv.conf | sed 's/.* \\/etc/\\/etc/'\ncat /etc/resolv.conf\n");
    if (setup == Setup::resolved)
        script += QStringLiteral("resolvectl status eth0\n");
    return script;
}

struct Question {
    QString what;
    QString arguments;  // lab-dns-probe's, before the name
};
}  // namespace

class TestDnsInVm : public QObject
{
    Q_OBJECT

    InstalledLab m_lab;
    QElapsedTimer m_clock;
    StandinResolver m_tunnelResolver;
    StandinResolver m_networkResolver;
    StandinResolver m_publicResolver;
    std::unique_ptr<LabLeakCounter> m_counter;

    QString story(const GuestRun &run) const { return m_lab.story(run); }
    GuestRun root(const QString &script) { return m_lab.root(script); }
    GuestRun alice(const QString &arguments) { return m_lab.program(FullTunnelLab::member(), arguments); }
    QString serviceStory(const GuestRun &run) { return FullTunnelLab::serviceStory(m_lab, run); }
    QString networkResolver() { return m_lab.network().peerAddress(); }

    // The questions a program of the guest may ask, each its own way out.
    QList<Question> questions(Setup setup)
    {
        const QString publicResolver = LabNetwork::publicResolverAddress();
        QList<Question> list{
            {QStringLiteral("the network's resolver"), networkResolver()},
            {QStringLiteral("a public resolver"), publicResolver},
            {QStringLiteral("a public resolver over TCP"), QStringLiteral("--tcp ") + publicResolver},
            {QStringLiteral("a public resolver from a socket bound to the uplink"),
             QStringLiteral("--device eth0 ") + publicResolver},
            {QStringLiteral("the network's resolver from a socket bound to the uplink"),
             QStringLiteral("--device eth0 ") + networkResolver()},
            {QStringLiteral("the tunnel's resolver from a socket bound to the uplink"),
             QStringLiteral("--device eth0 ") + LabNetwork::tunnelPeerAddress()},
        };
        if (setup == Setup::resolved)
            list << Question{QStringLiteral("resolved's stub"), resolvedStub};
        return list;
    }

    // The system's own lookup of the lab's name: the address it gave, or empty.
    QString systemLookup()
    {
        const GuestRun run = root(QStringLiteral("getent ahostsv4 %1 | head -n 1 | cut -d' ' -f1").arg(labName));
        return QString::fromUtf8(run.out).trimmed();
    }

    // Asks each question once; returns what each got (probe's line), by question.
    QHash<QString, QString> ask(Setup setup)
    {
        QHash<QString, QString> answers;
        for (const Question &question : questions(setup)) {
            const GuestRun run = root(QStringLiteral("%1 %2 %3").arg(probe, question.arguments, labName));
            answers.insert(question.what, QString::fromUtf8(run.out).trimmed());
        }
        return answers;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_VM_PREREQUISITES();
        m_clock.start();
        VERIFY_NO_ERROR(FullTunnelLab::start(m_lab));
        const GuestRun copied = m_lab.guest().copyIn(QStringLiteral(VELMORA_LAB_DNS_PROBE), probe, 0755,
                                                     InstalledLab::commandLimit);
        QVERIFY2(copied.succeeded(), qPrintable(story(copied)));
        // The uplink as a desktop's: the default route and the network's resolver.
        const GuestRun uplink = root(QStringLiteral("nmcli connection modify lab ipv4.gateway %1 ipv4.dns %1 && "
                                                    "nmcli --wait 60 connection up lab >/dev/null")
                                         .arg(networkResolver()));
        QVERIFY2(uplink.succeeded(), qPrintable(story(uplink)));

        const LabNetwork &network = m_lab.network();
        VERIFY_NO_ERROR(
            m_tunnelResolver.start(network.peerNamespace(), LabNetwork::tunnelPeerAddress(), labName, tunnelAnswer));
        VERIFY_NO_ERROR(m_networkResolver.start(network.peerNamespace(), networkResolver(), labName, networkAnswer));
        VERIFY_NO_ERROR(m_publicResolver.start(network.peerNamespace(), LabNetwork::publicResolverAddress(), labName,
                                               publicAnswer));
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

    void nothingIsAskedOutsideTheTunnel_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::newRow("systemd-resolved, NetworkManager handing it the uplink's server") << Setup::resolved;
        QTest::newRow("NetworkManager's resolv.conf, linked") << Setup::networkManagerLink;
        QTest::newRow("a plain resolv.conf") << Setup::plainFile;
    }

    void nothingIsAskedOutsideTheTunnel()
    {
        QFETCH(Setup, setup);
        const GuestRun set = root(setupScript(setup, networkResolver()));
        QVERIFY2(set.succeeded(), qPrintable(story(set)));
        if (setup == Setup::plainFile) {
            // The service's sandbox sees /etc/resolv.conf only as the file it was when the
            // service started (then a link to NetworkManager's file in /run, which it may
            // write): a file put in /etc since is out of its reach, and connecting says so
            // instead of leaving DNS broken.
            const GuestRun refused = alice(QStringLiteral("connect 1"));
            QVERIFY2(!refused.succeeded() && refused.err.contains("was replaced since"), qPrintable(story(refused)));
            // The failed tunnel stays wanted (the table blocks) and the command line's
            // disconnect finds nothing to take down: the administrator's way out, then a start.
            const GuestRun restarted = root(QStringLiteral(
                "set -e\nsystemctl stop velmora-tunnel-service\n"
                "$(dpkg -L velmora-vpn | grep -v '^/etc/' | grep '/velmora-tunnel-service$') --reset-firewall\n"
                "systemctl start velmora-tunnel-service\n"));
            QVERIFY2(restarted.succeeded(), qPrintable(story(restarted)));
        }

        // Before: the network's resolver answers the system, in the clear, and the peer's side
        // counts it (what the counts below would show of a leak).
        m_counter->reset();
        if (const QString lookedUp = systemLookup(); lookedUp != networkAnswer)
            QFAIL(qPrintable(serviceStory(GuestRun{.exitCode = 1, .out = lookedUp.toUtf8()})));
        QVERIFY2(m_counter->read().clearDns > 0, qPrintable(m_counter->read().describe()));
        const GuestRun before = root(systemDnsScript(setup));
        QVERIFY2(before.succeeded(), qPrintable(story(before)));

        const GuestRun connected = alice(QStringLiteral("connect 1"));
        if (!connected.succeeded())
            QFAIL(qPrintable(serviceStory(connected)));
        m_counter->reset();
        QCOMPARE(systemLookup(), tunnelAnswer);
        const QHash<QString, QString> whileConnected = ask(setup);
        const LabLeakCounter::Counts connectedCounts = m_counter->read();
        for (auto it = whileConnected.begin(); it != whileConnected.end(); ++it) {
            // Only the tunnel's resolver answers, and only through resolved's stub.
            const QString expected = it.key() == u"resolved's stub" ? QStringLiteral("answer ") + tunnelAnswer
                                                                    : QString();
            QVERIFY2(expected.isEmpty() ? it.value().startsWith(QStringLiteral("no answer")) : it.value() == expected,
                     qPrintable(QStringLiteral("connected, %1: %2").arg(it.key(), it.value())));
        }
        QVERIFY2(connectedCounts.clearDns == 0 && connectedCounts.tunnelDns > 0,
                 qPrintable(connectedCounts.describe() + u'\n' + m_counter->clearDetails()));

        // The uplink down and up while connected (NetworkManager writes its resolv.conf or
        // hands resolved the uplink's server again): the tunnel's resolver answers again soon,
        // and nothing was asked outside meanwhile.
        const GuestRun flapped = root(QStringLiteral("nmcli --wait 60 connection down lab >/dev/null\n"
                                                     "nmcli --wait 60 connection up lab >/dev/null\n"
                                                     "for _ in $(seq 100); do\n"
                                                     "  answer=$(getent ahostsv4 %1 | head -n 1 | cut -d' ' -f1)\n"
                                                     "  [ \"$answer\" = %2 ] && break\n"
                                                     "  sleep 0.2\n"
                                                     "done\n"
                                                     "echo \"$answer\"\n")
                                          .arg(labName, tunnelAnswer));
        if (QString::fromUtf8(flapped.out).trimmed() != tunnelAnswer)
            QFAIL(qPrintable(serviceStory(GuestRun{.exitCode = 1, .out = flapped.out})));
        QVERIFY2(m_counter->read().clearDns == 0, qPrintable(m_counter->read().describe()));

        const GuestRun disconnected = alice(QStringLiteral("disconnect"));
        QVERIFY2(disconnected.succeeded(), qPrintable(story(disconnected)));
        const GuestRun blocking = alice(QStringLiteral("firewall --block-without-vpn on"));
        QVERIFY2(blocking.succeeded(), qPrintable(story(blocking)));
        m_counter->reset();
        QCOMPARE(systemLookup(), QString());
        const QHash<QString, QString> whileBlocking = ask(setup);
        const LabLeakCounter::Counts blockingCounts = m_counter->read();
        for (auto it = whileBlocking.begin(); it != whileBlocking.end(); ++it)
            QVERIFY2(it.value().startsWith(QStringLiteral("no answer")),
                     qPrintable(QStringLiteral("blocking, %1: %2").arg(it.key(), it.value())));
        QVERIFY2(blockingCounts.clearDns == 0 && blockingCounts.tunnelDns == 0,
                 qPrintable(blockingCounts.describe() + u'\n' + m_counter->clearDetails()));
        const GuestRun unblocked = alice(QStringLiteral("firewall --block-without-vpn off"));
        QVERIFY2(unblocked.succeeded(), qPrintable(story(unblocked)));

        // After: the system's DNS as it was, and the network's resolver answering again.
        QCOMPARE(systemLookup(), networkAnswer);
        const GuestRun after = root(systemDnsScript(setup));
        QCOMPARE(QString::fromUtf8(after.out), QString::fromUtf8(before.out));
    }
};

QTEST_GUILESS_MAIN(TestDnsInVm)
#include "tst_dns_in_vm.moc"
