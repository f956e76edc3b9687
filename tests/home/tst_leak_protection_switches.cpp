// The settings page's leak-protection switches, pressed through the real window, with the
// real tunnel service (in a network namespace of its own, since it sets a firewall there)
// behind the program's socket.
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QtTest>
#include <memory>
#include <unistd.h>

#include "app_locale.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "home_logic.h"
#include "line_client.h"
#include "privileges.h"
#include "program_window.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "tunnel_rig.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

class TestLeakProtectionSwitches : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;
    std::unique_ptr<TunnelRig> m_rig;

    bool isOn(const char *name) { return m_driver.shown(QString::fromLatin1(name))->property("checked").toBool(); }
    bool tablePresent()
    {
        bool ok = false;
        m_rig->client().run({QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("table"),
                             QStringLiteral("inet"), QStringLiteral("velmora")},
                            &ok);
        return ok;
    }
    // A fresh install of the service each time: a new state folder, a new log.
    QString installService()
    {
        m_rig->removeService();
        return m_rig->startService({QString::number(::getuid())});
    }
    QByteArray serviceLog() { return m_rig->service().log(); }

private slots:
    void initTestCase()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        m_rig = std::make_unique<TunnelRig>();
        VERIFY_NO_ERROR(m_rig->createClient(QStringLiteral("vt-switches")));
        VERIFY_NO_ERROR(installService());
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_rig->socketPath());
        AppSettings::instance().set(AppSettings::Key::TunnelServiceUid, QString::number(::getuid()));
        AppLocale::instance()->install();
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        QTRY_VERIFY(home());
        QTRY_VERIFY(home()->version() != QString());  // the start-up sequence has run
        QVERIFY(m_driver.click(QStringLiteral("tab2")));
    }

    // On by default and off by default; the program tells the service as soon as it reaches it.
    void defaultsReachTheService()
    {
        QVERIFY(isOn("allowLocalNetworkSwitch"));
        QVERIFY(!isOn("blockWithoutVpnSwitch"));
        QTRY_VERIFY(serviceLog().contains("firewall: local network allowed ; blocking without tunnel off"));
        QVERIFY(!tablePresent());
    }

    void blockingWithoutVpnSetsTheFirewallAtOnce()
    {
        QVERIFY(m_driver.click(QStringLiteral("blockWithoutVpnSwitch")));
        QTRY_VERIFY(tablePresent());
        QVERIFY(isOn("blockWithoutVpnSwitch"));
        QCOMPARE(PreferenceStore::instance()->readText(PrefKey::blockWithoutTunnel), QStringLiteral("true"));
        QVERIFY(m_driver.click(QStringLiteral("blockWithoutVpnSwitch")));
        QTRY_VERIFY(!tablePresent());
        QVERIFY(!isOn("blockWithoutVpnSwitch"));
        QCOMPARE(PreferenceStore::instance()->readText(PrefKey::blockWithoutTunnel), QStringLiteral("false"));
    }

    // A tap on the row turns the local network off; a new service is told again.
    void theChoiceIsKeptAndToldToANewService()
    {
        QVERIFY(m_driver.click(QStringLiteral("allowLocalNetworkRow")));
        QTRY_VERIFY(!isOn("allowLocalNetworkSwitch"));
        QTRY_VERIFY(serviceLog().contains("firewall: local network blocked ; blocking without tunnel off"));
        QCOMPARE(PreferenceStore::instance()->readText(PrefKey::allowLocalNetwork), QStringLiteral("false"));

        // A reinstalled service has forgotten it (a fresh state folder): the program reconnects and says it again.
        m_rig->service().kill();
        VERIFY_NO_ERROR(installService());
        QTRY_VERIFY_WITH_TIMEOUT(serviceLog().contains("firewall: local network blocked ; blocking without tunnel off"),
                                 10000);

        QVERIFY(m_driver.click(QStringLiteral("allowLocalNetworkSwitch")));
        QTRY_VERIFY(isOn("allowLocalNetworkSwitch"));
        QTRY_VERIFY(serviceLog().contains("firewall: local network allowed ; blocking without tunnel off"));
    }

    // The firewall is the machine's: a change another program makes at the service (another
    // user's window, a command line) shows on this page and becomes this user's choice.
    void anotherProgramsChangeIsFollowed()
    {
        QTRY_VERIFY(isOn("allowLocalNetworkSwitch"));
        QVERIFY(!isOn("blockWithoutVpnSwitch"));
        LineClient other;
        QVERIFY(other.connectTo(m_rig->socketPath()));
        other.sendRequest(1, QStringLiteral("firewall"),
                          {{QStringLiteral("allowLocalNetwork"), false}, {QStringLiteral("blockWithoutTunnel"), true}});
        QTRY_VERIFY(!isOn("allowLocalNetworkSwitch"));
        QTRY_VERIFY(isOn("blockWithoutVpnSwitch"));
        QVERIFY(tablePresent());
        QCOMPARE(PreferenceStore::instance()->readText(PrefKey::allowLocalNetwork), QStringLiteral("false"));
        QCOMPARE(PreferenceStore::instance()->readText(PrefKey::blockWithoutTunnel), QStringLiteral("true"));

        other.sendRequest(2, QStringLiteral("firewall"),
                          {{QStringLiteral("allowLocalNetwork"), true}, {QStringLiteral("blockWithoutTunnel"), false}});
        QTRY_VERIFY(isOn("allowLocalNetworkSwitch"));
        QTRY_VERIFY(!isOn("blockWithoutVpnSwitch"));
        QTRY_VERIFY(!tablePresent());
    }

    void cleanupTestCase() { m_rig.reset(); }
};

QTEST_MAIN(TestLeakProtectionSwitches)
#include "tst_leak_protection_switches.moc"
