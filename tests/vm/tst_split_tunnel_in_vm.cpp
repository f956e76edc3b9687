// The split tunnel on a real Debian 12 in the lab (tests/vm): a member's systemd user
// session (lingering, as a desktop's is while logged in) launches an app the way GNOME and
// KDE do, through `systemd-run --user --scope` under a desktop's unit name, and the tunnel
// service catches it from its scope alone: with the member's choice "exclude" its packets
// leave in the clear while the tunnel is up (counted where they enter the lab's bridge),
// while the same program under another app's name stays inside. "Allow local network" off,
// so that a ping to the lab's address in the clear can only be the split tunnel's doing.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "full_tunnel_lab.h"
#include "installed_lab.h"
#include "lab_packet_count.h"
#include "verify_no_error.h"
#include "vm_prerequisites.h"

namespace {
// One of the peer's addresses on the link's route: reached in the clear unless blocked.
const QString labAddress = QStringLiteral("10.77.210.9");
const QString controlLine = QStringLiteral("/usr/local/bin/velmora-lab-control");
const QString appProgram = QStringLiteral("/usr/local/bin/velmora-lab-app");
constexpr int pings = 20;
// The app the test launches: with "wait", it pings only once the service has caught it
// (its user's status says so; bounded), as a race with the watch is not what is tested here.
const QByteArray appScript = R"(#!/bin/sh
if [ "$1" = wait ]; then
  i=0
  until /usr/local/bin/velmora-lab-control /run/velmora/tunnel.sock '{"id":2,"method":"status","arguments":{}}' |
      grep -q '"caught":1'; do
    i=$((i + 1)); [ "$i" -gt 400 ] && exit 3; sleep 0.05
  done
fi
exec ping -n -q -c "$3" -i 0.2 -w 30 "$2"
)";
}  // namespace

class TestSplitTunnelInVm : public QObject
{
    Q_OBJECT

    InstalledLab m_lab;
    LabPacketCount m_count;

    QString member() const { return FullTunnelLab::member(); }
    QString story(const GuestRun &run) { return FullTunnelLab::serviceStory(m_lab, run) + u'\n' + m_count.describe(); }

    // The member's own request to the service (its uid is what the choice belongs to).
    GuestRun ask(const QString &method, const QJsonObject &arguments)
    {
        const QJsonObject request{
            {QStringLiteral("id"), 1}, {QStringLiteral("method"), method}, {QStringLiteral("arguments"), arguments}};
        const QString line = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
        return m_lab.guest().runAs(member(), QStringLiteral("%1 /run/velmora/tunnel.sock '%2'").arg(controlLine, line),
                                   InstalledLab::commandLimit);
    }

    // `ping` launched as an app is by a desktop: in a transient scope of the member's user
    // manager, named as GNOME names its apps' (app-gnome-<app id>-<random>.scope).
    GuestRun launch(const QString &appId, bool waitUntilCaught)
    {
        return m_lab.guest().runAs(
            member(),
            QStringLiteral(
                "export XDG_RUNTIME_DIR=/run/user/$(id -u) DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/$(id "
                "-u)/bus; systemd-run --user --quiet --scope --unit=app-gnome-%1-$RANDOM.scope "
                "%2 %3 %4 %5; [ $? -ne 3 ]")
                .arg(appId, appProgram, waitUntilCaught ? QStringLiteral("wait") : QStringLiteral("now"), labAddress)
                .arg(pings),
            InstalledLab::commandLimit);
    }

private slots:
    void initTestCase()
    {
        REQUIRE_VM_PREREQUISITES();
        VERIFY_NO_ERROR(FullTunnelLab::start(m_lab));
        const GuestRun copied = m_lab.guest().copyIn(QStringLiteral(VELMORA_CONTROL_LINE), controlLine, 0755,
                                                     InstalledLab::commandLimit);
        QVERIFY2(copied.succeeded(), qPrintable(m_lab.story(copied)));
        const GuestRun app = m_lab.guest().write(appProgram, appScript, 0755, InstalledLab::commandLimit);
        QVERIFY2(app.succeeded(), qPrintable(m_lab.story(app)));
        // The member's user manager runs from now on, as while a desktop session is open.
        const GuestRun linger = m_lab.root(
            QStringLiteral("loginctl enable-linger %1 && for i in $(seq 300); do "
                           "systemctl --user -M %1@ is-system-running >/dev/null 2>&1 && exit 0; "
                           "[ \"$(systemctl --user -M %1@ is-system-running 2>/dev/null)\" = degraded ] && exit 0; "
                           "sleep 0.1; done; "
                           "exit 1")
                .arg(member()));
        QVERIFY2(linger.succeeded(), qPrintable(m_lab.story(linger)));
        const GuestRun local = m_lab.program(member(), QStringLiteral("firewall --allow-lan off"));
        QVERIFY2(local.succeeded(), qPrintable(m_lab.story(local)));
        VERIFY_NO_ERROR(m_count.start(m_lab.network().netns(), m_lab.network().tap(), m_lab.network().probePool()));
    }

    void cleanupTestCase() { FullTunnelLab::leaveNothingBlocked(m_lab); }

    void anExcludedAppLaunchedFromTheDesktopLeavesInTheClear_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<bool>("outside");
        QTest::newRow("the excluded app") << QStringLiteral("org.example.Excluded") << true;
        QTest::newRow("another app") << QStringLiteral("org.example.Other") << false;
    }
    void anExcludedAppLaunchedFromTheDesktopLeavesInTheClear()
    {
        QFETCH(QString, appId);
        QFETCH(bool, outside);
        // After the connect: the program tells the service its user's stored choice as it connects.
        const GuestRun connected = m_lab.program(member(), QStringLiteral("connect 1"));
        QVERIFY2(connected.succeeded(), qPrintable(story(connected)));
        const GuestRun chosen = ask(QStringLiteral("splitTunnel"),
                                    {{QStringLiteral("mode"), QStringLiteral("exclude")},
                                     {QStringLiteral("apps"), QJsonArray{QStringLiteral("org.example.Excluded")}}});
        QVERIFY2(chosen.succeeded(), qPrintable(story(chosen)));
        m_count.reset();
        const GuestRun launched = launch(appId, outside);
        QVERIFY2(launched.succeeded(), qPrintable(story(launched)));
        const qint64 clear = m_count.count(LabPacketCount::Kind::clearPing);
        if (outside)
            QVERIFY2(clear >= pings - 1, qPrintable(story(launched)));
        else
            QVERIFY2(clear == 0, qPrintable(story(launched)));
        const GuestRun disconnected = m_lab.program(member(), QStringLiteral("disconnect"));
        QVERIFY2(disconnected.succeeded(), qPrintable(story(disconnected)));
    }
};

QTEST_GUILESS_MAIN(TestSplitTunnelInVm)
#include "tst_split_tunnel_in_vm.moc"
