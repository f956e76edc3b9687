// The package as users install it, on a real Debian 12 booted in the lab (tests/vm): packed
// from the packaging test's profile, installed with apt from the file alone (every
// dependency is in the image, the guest downloads nothing), then systemd runs the tunnel
// service under its own hardened unit, installing made the group, a member of the group
// connects to the stand-in peer over a real tunnel and pings through it, and a user outside
// the group is refused. The program is given the lab's provider (the stand-in peer's
// configuration behind signed mirrors) by VELMORA_PROFILE, as a provider's package names it.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "guest_vm.h"
#include "lab_image.h"
#include "lab_network.h"
#include "lab_provider.h"
#include "verify_no_error.h"
#include "vm_prerequisites.h"

using namespace std::chrono_literals;

namespace {
// Under software emulation on a busy machine.
constexpr auto bootLimit = 600s;
constexpr auto commandLimit = 300s;
const QString labFolder = QStringLiteral("/etc/velmora-lab");
// What the program says to a user the tunnel service does not serve.
const QByteArray deniedText = "permission denied: the tunnel service does not take commands from this user";
}  // namespace

class TestPackageInVm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    LabNetwork m_network;
    LabProvider m_provider;
    std::unique_ptr<GuestVm> m_guest;
    QElapsedTimer m_clock;

    // A run's whole story for a failure message: its answer, and the console when the guest
    // gave none.
    QString story(const GuestRun &run) const
    {
        return run.error.isEmpty() ? run.describe() : run.describe() + u'\n' + m_guest->consoleTail();
    }

    GuestRun root(const QString &script) { return m_guest->run(script, commandLimit); }

    // The installed program as `user` starts it in a desktop session: given the lab's
    // provider, a session bus and an unlocked keyring (the store seals its secrets there).
    GuestRun program(const QString &user, const QString &arguments)
    {
        const QString script = QStringLiteral(
                                   "export VELMORA_PROFILE=%1/profile.json VELMORA_CA_FILE=%1/ca.pem "
                                   "VELMORA_LOCALE=en_US QT_QPA_PLATFORM=offscreen\n"
                                   "export XDG_RUNTIME_DIR=$HOME/.runtime\n"
                                   "mkdir -p -m 0700 \"$XDG_RUNTIME_DIR\"\n"
                                   "exec dbus-run-session -- sh -c 'printf %s lab-keyring | gnome-keyring-daemon "
                                   "--unlock --components=secrets --daemonize >/dev/null && exec velmora-vpn \"$@\"' "
                                   "session %2\n")
                                   .arg(labFolder, arguments);
        return m_guest->runAs(user, script, commandLimit);
    }

    // The window's first start fetches the provider's configuration; the command line then
    // does the rest with what it stored.
    void startWindowOnce(const QString &user)
    {
        const GuestRun window = program(
            user, QStringLiteral("--screenshot /tmp/%1-first.png --after-configuration").arg(user));
        QVERIFY2(window.succeeded(), qPrintable(story(window)));
    }

private slots:
    void initTestCase()
    {
        REQUIRE_VM_PREREQUISITES();
        m_clock.start();
        const LabImage image = prepareLabImage(m_folder.filePath(QStringLiteral("package")));
        VERIFY_NO_ERROR(image.error);
        qInfo("package and image ready after %lld s", m_clock.elapsed() / 1000);

        VERIFY_NO_ERROR(m_network.start());
        VERIFY_NO_ERROR(m_provider.start(m_network.peerNamespace(), LabNetwork::providerAddress(),
                                         m_network.clientConfig(), m_network.probePool()));
        m_guest = std::make_unique<GuestVm>(
            GuestVm::Options{.imageFolder = image.folder, .netns = m_network.netns(), .tap = m_network.tap()});
        VERIFY_NO_ERROR(m_guest->boot(bootLimit));
        VERIFY_NO_ERROR(m_guest->waitForSystem(bootLimit));
        qInfo("guest booted after %lld s", m_clock.elapsed() / 1000);

        const GuestRun link = root(m_network.guestSetupScript());
        QVERIFY2(link.succeeded(), qPrintable(story(link)));
        const QString profile = m_provider.profileFolder();
        for (const auto &[local, guest] :
             {std::pair{image.package, QStringLiteral("/root/") + QFileInfo(image.package).fileName()},
              {profile + QStringLiteral("/profile.json"), labFolder + QStringLiteral("/profile.json")},
              {profile + QStringLiteral("/probe-pool"), labFolder + QStringLiteral("/probe-pool")},
              {m_provider.caFile(), labFolder + QStringLiteral("/ca.pem")}}) {
            const GuestRun copied = m_guest->copyIn(local, guest, 0644, commandLimit);
            QVERIFY2(copied.succeeded(), qPrintable(story(copied)));
        }
    }

    void init() { m_clock.restart(); }
    void cleanup() { qInfo("took %lld s", m_clock.elapsed() / 1000); }

    void aptInstallsItWithNothingToDownload()
    {
        // apt 2.6 refuses a package file with --no-download ("Pathname to install is not
        // absolute"); the guest has no way out, so a dependency to fetch would fail the
        // install, and the only package apt adds is the product's.
        const GuestRun installed = root(
            QStringLiteral("DEBIAN_FRONTEND=noninteractive apt install -y ./velmora-vpn_*.deb"));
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
        const GuestRun added = root(QStringLiteral("useradd --create-home alice && adduser --quiet alice velmora"));
        QVERIFY2(added.succeeded(), qPrintable(story(added)));
        startWindowOnce(QStringLiteral("alice"));
        QVERIFY(m_provider.documentRequests() > 0);

        const GuestRun connected = program(QStringLiteral("alice"), QStringLiteral("connect 1"));
        QVERIFY2(connected.succeeded(), qPrintable(story(connected)));
        // The peer's tunnel address has no route but through the tunnel (the service's vm… link).
        const GuestRun ping = root(
            QStringLiteral("ip route get %1 && ping -c 3 -w 30 %1").arg(LabNetwork::tunnelPeerAddress()));
        QVERIFY2(ping.succeeded(), qPrintable(story(ping)));
        QVERIFY2(ping.out.contains(" dev vm"), qPrintable(story(ping)));

        const GuestRun disconnected = program(QStringLiteral("alice"), QStringLiteral("disconnect"));
        QVERIFY2(disconnected.succeeded(), qPrintable(story(disconnected)));
    }

    void aUserOutsideTheGroupIsRefused()
    {
        const GuestRun added = root(QStringLiteral("useradd --create-home bob"));
        QVERIFY2(added.succeeded(), qPrintable(story(added)));
        startWindowOnce(QStringLiteral("bob"));
        const GuestRun refused = program(QStringLiteral("bob"), QStringLiteral("connect 1"));
        QVERIFY2(refused.error.isEmpty() && refused.exitCode == 3, qPrintable(story(refused)));
        QVERIFY2(refused.err.contains(deniedText), qPrintable(story(refused)));
        const GuestRun up = root(QStringLiteral("ip -o link show up | grep -c ': vm'"));
        QCOMPARE(QString::fromUtf8(up.out).trimmed(), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestPackageInVm)
#include "tst_package_in_vm.moc"
