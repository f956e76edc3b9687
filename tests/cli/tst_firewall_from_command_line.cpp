// `velmora-vpn firewall` with no window, after another member of the group changed the
// leak-protection switches at the real tunnel service: the switch the command names changes,
// the other stays as the service has it, whatever this user's store still says.
#include <QtTest>
#include <memory>
#include <unistd.h>

#include "app_engine.h"
#include "line_client.h"
#include "privileges.h"
#include "program_command.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "tunnel_rig.h"

class TestFirewallFromCommandLine : public QObject
{
    Q_OBJECT

    std::unique_ptr<TunnelRig> m_rig;  // the service's table goes in the rig's namespace
    QProcessEnvironment m_environment;

    // The switches as any client of the service reads them.
    std::pair<bool, bool> serviceSwitches()
    {
        LineClient client;
        if (!client.connectTo(m_rig->socketPath()))
            return {};
        client.sendRequest(1, QStringLiteral("status"));
        const QJsonObject status
            = client.nextReply().value_or(QJsonObject()).value(QStringLiteral("status")).toObject();
        return {status.value(QStringLiteral("allowLocalNetwork")).toBool(),
                status.value(QStringLiteral("blockWithoutTunnel")).toBool()};
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        setApplicationIdentity();  // the program's store, which the command line reads
        m_rig = std::make_unique<TunnelRig>();
        VERIFY_NO_ERROR(m_rig->createClient(QStringLiteral("vfw")));
        VERIFY_NO_ERROR(m_rig->startService({QString::number(::getuid())}));
        m_environment.insert(QStringLiteral("VELMORA_TUNNEL_SOCKET"), m_rig->socketPath());
        m_environment.insert(QStringLiteral("VELMORA_TUNNEL_SERVICE_UID"), QString::number(::getuid()));
    }

    void theSwitchNotNamedStaysAsTheServiceHasIt_data()
    {
        QTest::addColumn<bool>("otherAllowsLan");  // what the other member set
        QTest::addColumn<bool>("otherBlocks");
        QTest::addColumn<QStringList>("switches");  // what this user's command line sets
        QTest::addColumn<bool>("allowsLan");        // what the service enforces then
        QTest::addColumn<bool>("blocks");
        QTest::newRow("allow-lan only keeps the other's blocking")
            << true << true << QStringList{QStringLiteral("--allow-lan"), QStringLiteral("off")} << false << true;
        QTest::newRow("block only keeps the other's local network blocked")
            << false << false << QStringList{QStringLiteral("--block-without-vpn"), QStringLiteral("on")} << false
            << true;
    }
    void theSwitchNotNamedStaysAsTheServiceHasIt()
    {
        QFETCH(bool, otherAllowsLan);
        QFETCH(bool, otherBlocks);
        QFETCH(QStringList, switches);
        QFETCH(bool, allowsLan);
        QFETCH(bool, blocks);
        // This user last chose the defaults, before the other member's change.
        auto *store = PreferenceStore::instance();
        QCoro::waitFor(store->open());
        store->writeFlag(PrefKey::allowLocalNetwork, true);
        store->writeFlag(PrefKey::blockWithoutTunnel, false);
        store->waitForWrites();
        LineClient other;
        QVERIFY(other.connectTo(m_rig->socketPath()));
        other.sendRequest(1, QStringLiteral("firewall"),
                          {{QStringLiteral("allowLocalNetwork"), otherAllowsLan},
                           {QStringLiteral("blockWithoutTunnel"), otherBlocks}});
        const auto taken = other.nextReply();
        QVERIFY(taken && taken->value(QStringLiteral("ok")).toBool());

        const CommandRun run = runCommand(
            QStringList{QStringLiteral("firewall")} + switches + QStringList{QStringLiteral("--json")}, m_environment);
        QVERIFY2(run.exitCode == 0, qPrintable(run.said()));
        const QJsonObject shown = run.json().value(QStringLiteral("data")).toObject();
        QCOMPARE(shown.value(QStringLiteral("allowLan")).toBool(), allowsLan);
        QCOMPARE(shown.value(QStringLiteral("blockWithoutVpn")).toBool(), blocks);
        QCOMPARE(serviceSwitches(), std::pair(allowsLan, blocks));
    }

    void cleanupTestCase() { m_rig.reset(); }
};

QTEST_GUILESS_MAIN(TestFirewallFromCommandLine)
#include "tst_firewall_from_command_line.moc"
