// A user connected from the window switches servers from a terminal, back and forth: the
// window carries every `velmora-vpn connect` out with a real tunnel to the stand-in peer and
// keeps running, the page and the command line agree on the server, and traffic flows.
// The window's wait for the stage sees several stages arrive at once on every switch.
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

#include "app_locale.h"
#include "app_services.h"
#include "base/app_settings.h"
#include "command_line.h"
#include "home_logic.h"
#include "platform/single_instance.h"
#include "privileges.h"
#include "program_command.h"
#include "program_window.h"
#include "quick_items.h"
#include "rig_program.h"
#include "server_entries.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "tunnel_rig.h"
#include "vpn_connection.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

class TestSwitchFromCommandLine : public QObject
{
    Q_OBJECT

    std::unique_ptr<TunnelRig> m_rig;
    QTemporaryDir m_folder;
    QQmlApplicationEngine m_engine;
    WindowDriver m_driver;
    std::unique_ptr<SingleInstance> m_instance;

private slots:
    void initTestCase()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        NoticeQueue::instance()->setDurations(1, 1);
        m_rig = std::make_unique<TunnelRig>();
        VERIFY_NO_ERROR(m_rig->createClient(QStringLiteral("vt-cli-c")));
        VERIFY_NO_ERROR(m_rig->addPeer(QStringLiteral("vt-cli-p"), QStringLiteral("10.77.200.0/24")));
        VERIFY_NO_ERROR(m_rig->startService({QString::number(::getuid())}));
        pointProgramAt(*m_rig);
        QQuickWindow *window = startProgramWindow(m_engine, m_driver);
        QVERIFY(window);
        home()->switchTab(0);
        // The provider's ten all lead to the stand-in peer, with its configuration.
        auto *store = PreferenceStore::instance();
        store->writeList(PrefKey::serverList, QStringList(10, m_rig->peerEndpoint()));
        store->writeText(PrefKey::configKey, m_rig->peer().clientConfig());
        window->resize(360, 1100);  // the whole server list without scrolling
        m_instance.reset(SingleInstance::create(nullptr));
        QCOMPARE(m_instance->claim({}), SingleInstance::Outcome::running);
        CommandLine::serve(m_instance.get(), AppServices::current()->vpn());
    }

    void cleanupTestCase()
    {
        m_instance.reset();
        m_engine.clearComponentCache();
        m_rig.reset();
    }

    void theCommandLineSwitchesServersUnderTheWindow()
    {
        // Connected to server 1 from the window.
        QVERIFY(m_driver.click(QStringLiteral("currentServer")));
        QVERIFY(m_driver.waitForPage(QStringLiteral("ServerListPage")));
        QVERIFY(m_driver.click(QStringLiteral("premiumServer0")));
        QVERIFY(m_driver.waitForPage(QStringLiteral("HomePage")));
        QTRY_VERIFY(!NoticeQueue::instance()->isOnScreen());
        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_COMPARE_WITH_TIMEOUT(m_driver.textOf(QStringLiteral("statusText")), QStringLiteral("VPN is connected"),
                                  30000);

        // The peer's client file becomes the own server "office".
        const QString path = m_folder.filePath(QStringLiteral("office.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_rig->peer().clientConfig().toUtf8());
        file.close();
        m_driver.dropFiles({QUrl::fromLocalFile(path)});
        QTRY_COMPARE(NoticeQueue::instance()->text(), QStringLiteral("Added office"));

        const QStringList servers{QStringLiteral("office"), QStringLiteral("2"), QStringLiteral("office"),
                                  QStringLiteral("1"), QStringLiteral("office")};
        for (const QString &server : servers) {
            const CommandRun switched = runCommand({QStringLiteral("connect"), server});
            QVERIFY2(switched.exitCode == 0, qPrintable(server + u' ' + switched.out + switched.err));
            QCOMPARE(switched.out.section(u'\n', 0, 0), QStringLiteral("connected"));
            const bool own = server == u"office";
            QCOMPARE(home()->currentNode().startsWith(QStringLiteral("own:")), own);
            if (!own)
                QCOMPARE(home()->currentNode(), m_rig->peerEndpoint() + u'#' + server);
            QTRY_COMPARE(m_driver.textOf(QStringLiteral("statusText")), QStringLiteral("VPN is connected"));
            QQuickItem *label = findQuickItem(m_driver.item(QStringLiteral("currentServer")), QStringLiteral("label"));
            QVERIFY(label);
            QTRY_COMPARE(label->property("text").toString(),
                         own ? QStringLiteral("office") : ServerEntry(home()->currentNode()).label());
            QVERIFY2(pingThroughTunnel(*m_rig), qPrintable(server));
        }

        const CommandRun disconnected = runCommand({QStringLiteral("disconnect")});
        QVERIFY2(disconnected.exitCode == 0, qPrintable(disconnected.err));
        QTRY_COMPARE(m_driver.textOf(QStringLiteral("statusText")), QStringLiteral("VPN is disconnected"));
        QVERIFY(!home()->vpn()->intent().up);
    }
};

QTEST_MAIN(TestSwitchFromCommandLine)
#include "tst_switch_from_command_line.moc"
