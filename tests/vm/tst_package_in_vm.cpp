// The package as users install it, on a real Debian 12 booted in the lab (tests/vm): packed
// from the packaging test's profile, installed with apt from the file alone (every
// dependency is in the image, the guest downloads nothing), then systemd runs the tunnel
// service under its own hardened unit, installing made the group, a member of the group
// connects to the stand-in peer over a real tunnel of the kernel's WireGuard and pings through
// it (the figures moving), and a user outside the group is refused. The program is given the
// lab's provider (the stand-in peer's configuration behind signed mirrors) by VELMORA_PROFILE,
// as a provider's package names it.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include "installed_lab.h"
#include "verify_no_error.h"
#include "vm_prerequisites.h"

namespace {
// What the program says to a user the tunnel service does not serve.
const QByteArray deniedText = "This user is not allowed to use the tunnel service";
}  // namespace

class TestPackageInVm : public QObject
{
    Q_OBJECT

    InstalledLab m_lab;
    QElapsedTimer m_clock;

    QString story(const GuestRun &run) const { return m_lab.story(run); }
    GuestRun root(const QString &script) { return m_lab.root(script); }
    GuestRun program(const QString &user, const QString &arguments) { return m_lab.program(user, arguments); }
    // The connected tunnel's figures as `velmora-vpn status --json` gives them to alice.
    QJsonObject figures()
    {
        const GuestRun status = program(QStringLiteral("alice"), QStringLiteral("status --json"));
        const QJsonObject data = QJsonDocument::fromJson(status.out).object().value(QStringLiteral("data")).toObject();
        if (!data.contains(QStringLiteral("figures")))
            qWarning("%s", qPrintable(story(status)));
        return data.value(QStringLiteral("figures")).toObject();
    }

private slots:
    void initTestCase()
    {
        REQUIRE_VM_PREREQUISITES();
        m_clock.start();
        VERIFY_NO_ERROR(m_lab.start());
        qInfo("package ready, guest booted after %lld s", m_clock.elapsed() / 1000);
    }

    void init() { m_clock.restart(); }
    void cleanup() { qInfo("took %lld s", m_clock.elapsed() / 1000); }

    void aptInstallsItWithNothingToDownload()
    {
        // apt 2.6 refuses a package file with --no-download ("Pathname to install is not
        // absolute"); the guest has no way out, so a dependency to fetch would fail the
        // install, and the only package apt adds is the product's.
        const GuestRun installed = m_lab.install();
        QVERIFY2(installed.succeeded(), qPrintable(story(installed)));
        QVERIFY2(installed.out.contains("The following NEW packages will be installed:\n  velmora-vpn\n0 upgraded, 1 "
                                        "newly installed"),
                 qPrintable(story(installed)));
    }

    void systemdRunsTheServiceUnderItsHardenedUnit()
    {
        const GuestRun active = root(QStringLiteral("systemctl is-active velmora-tunnel-service"));
        QVERIFY2(active.succeeded(), qPrintable(story(active)));
        // The unit the package installed, not one made elsewhere.
        const GuestRun unit = root(QStringLiteral("systemctl show -P FragmentPath velmora-tunnel-service"));
        QCOMPARE(QString::fromUtf8(unit.out).trimmed(),
                 QStringLiteral("/lib/systemd/system/velmora-tunnel-service.service"));
        const GuestRun security = root(QStringLiteral("systemd-analyze security --no-pager velmora-tunnel-service"));
        const QRegularExpressionMatch level
            = QRegularExpression(QStringLiteral("Overall exposure level for velmora-tunnel-service.service: ([0-9.]+)"))
                  .match(QString::fromUtf8(security.out));
        QVERIFY2(level.hasMatch(), qPrintable(story(security)));
        QVERIFY2(level.captured(1).toDouble() <= 3.0, qPrintable(level.captured(0)));
        qInfo("%s", qPrintable(level.captured(0)));
    }

    void installingMadeTheGroup()
    {
        const GuestRun group = root(QStringLiteral("getent group velmora"));
        QVERIFY2(group.succeeded(), qPrintable(story(group)));
    }

    void aMemberConnectsThroughTheTunnel()
    {
        VERIFY_NO_ERROR(m_lab.addMember(QStringLiteral("alice")));
        QVERIFY(m_lab.provider().documentRequests() > 0);

        const GuestRun connected = program(QStringLiteral("alice"), QStringLiteral("connect 1"));
        QVERIFY2(connected.succeeded(), qPrintable(story(connected)));
        // The guest's kernel has WireGuard: the service drives it, no wireguard-go runs.
        const GuestRun shown = program(QStringLiteral("alice"), QStringLiteral("status"));
        QVERIFY2(shown.out.contains("\nData plane: kernel WireGuard\n"), qPrintable(story(shown)));
        const GuestRun device = root(QStringLiteral("ip -d -o link show | grep ': vm' && ! pgrep -x wireguard-go"));
        QVERIFY2(device.succeeded() && device.out.contains(" wireguard "), qPrintable(story(device)));
        const QJsonObject before = figures();
        // The peer's tunnel address has no route but through the tunnel (the service's vm… link).
        const GuestRun ping = root(
            QStringLiteral("ip route get %1 && ping -c 3 -w 30 %1").arg(LabNetwork::tunnelPeerAddress()));
        QVERIFY2(ping.succeeded(), qPrintable(story(ping)));
        QVERIFY2(ping.out.contains(" dev vm"), qPrintable(story(ping)));
        // The kernel's counters, read over netlink, moved with the ping; the handshake is known.
        const QJsonObject after = figures();
        for (const char *count : {"receivedBytes", "sentBytes"})
            QVERIFY2(after.value(QLatin1String(count)).toInteger() > before.value(QLatin1String(count)).toInteger(),
                     count);
        QVERIFY2(after.value(QStringLiteral("lastHandshakeSeconds")).isDouble(), "no handshake in the figures");

        const GuestRun disconnected = program(QStringLiteral("alice"), QStringLiteral("disconnect"));
        QVERIFY2(disconnected.succeeded(), qPrintable(story(disconnected)));
    }

    void aUserOutsideTheGroupIsRefused()
    {
        const GuestRun added = root(QStringLiteral("useradd --create-home bob"));
        QVERIFY2(added.succeeded(), qPrintable(story(added)));
        const GuestRun window = m_lab.startWindowOnce(QStringLiteral("bob"));
        QVERIFY2(window.succeeded(), qPrintable(story(window)));
        const GuestRun refused = program(QStringLiteral("bob"), QStringLiteral("connect 1"));
        QVERIFY2(refused.error.isEmpty() && refused.exitCode == 3, qPrintable(story(refused)));
        QVERIFY2(refused.err.contains(deniedText), qPrintable(story(refused)));
        const GuestRun up = root(QStringLiteral("ip -o link show up | grep -c ': vm'"));
        QCOMPARE(QString::fromUtf8(up.out).trimmed(), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestPackageInVm)
#include "tst_package_in_vm.moc"
