// A user's own WireGuard server through the real window: its configuration file dropped
// onto the window, chosen in "My servers", connected with a real tunnel (a ping through
// it), disconnected and deleted after the warning. The server is the stand-in peer in a
// network namespace; the tunnel service runs in the client's.
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include "app_locale.h"
#include "base/app_settings.h"
#include "home_logic.h"
#include "page_stack.h"
#include "platform/linux/tunnel_client.h"
#include "privileges.h"
#include "program_window.h"
#include "rig_program.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "tunnel_rig.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

class TestOwnServerTunnel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TunnelRig> m_rig;
    QTemporaryDir m_folder;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

private slots:
    void initTestCase()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        NoticeQueue::instance()->setDurations(1, 1);
        m_rig = std::make_unique<TunnelRig>();
        VERIFY_NO_ERROR(m_rig->createClient(QStringLiteral("vt-own-c")));
        VERIFY_NO_ERROR(m_rig->addPeer(QStringLiteral("vt-own-p"), QStringLiteral("10.77.200.0/24")));
        VERIFY_NO_ERROR(m_rig->startService({QString::number(::getuid())}));
        pointProgramAt(*m_rig);
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        QTRY_VERIFY(home());
        QTRY_VERIFY(home()->version() != QString());  // the start-up sequence has run
        home()->switchTab(0);
        // The provider's ten, as a probe left them (they lead nowhere): the list opens at once.
        QStringList servers;
        for (int i = 1; i <= 10; ++i)
            servers << QStringLiteral("10.77.212.%1:51820").arg(i);
        PreferenceStore::instance()->writeList(PrefKey::serverList, servers);
        // Tall enough for the whole server list: no scrolling between the test and a row.
        m_window->resize(360, 1100);
    }

    void cleanupTestCase()
    {
        m_engine.clearComponentCache();
        m_rig.reset();
    }

    void anOwnServerIsDroppedChosenConnectedAndDeleted()
    {
        const QString path = m_folder.filePath(QStringLiteral("standin.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_rig->peer().clientConfig().toUtf8());
        file.close();

        m_driver.dropFiles({QUrl::fromLocalFile(path)});
        QTRY_COMPARE(NoticeQueue::instance()->text(), QStringLiteral("Added standin"));
        // Choosing leaves the list with the back action, which closes a notice first.
        QTRY_VERIFY(!NoticeQueue::instance()->isOnScreen());

        QVERIFY(m_driver.click(QStringLiteral("currentServer")));
        QVERIFY(m_driver.waitForPage(QStringLiteral("ServerListPage")));
        QVERIFY(m_driver.click(QStringLiteral("ownServer0Trailing")));
        QVERIFY(m_driver.waitForPage(QStringLiteral("HomePage")));
        QVERIFY(home()->currentNode().startsWith(QStringLiteral("own:")));

        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_COMPARE_WITH_TIMEOUT(m_driver.textOf(QStringLiteral("statusText")), QStringLiteral("VPN is connected"),
                                  30000);
        QVERIFY2(pingThroughTunnel(*m_rig), m_rig->service().log().constData());

        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_COMPARE_WITH_TIMEOUT(home()->stage(), TunnelStage::disconnected, 15000);
        const auto *client = qobject_cast<TunnelClient *>(home()->tunnel());
        QVERIFY(client);
        QTRY_VERIFY_WITH_TIMEOUT(!client->awaitingReplies(), 15000);

        QVERIFY(m_driver.click(QStringLiteral("currentServer")));
        QVERIFY(m_driver.waitForPage(QStringLiteral("ServerListPage")));
        QVERIFY(m_driver.click(QStringLiteral("ownServer0Delete")));
        QVERIFY(m_driver.shown(QStringLiteral("deleteOk")));
        QVERIFY(m_driver.click(QStringLiteral("deleteOk")));
        QTRY_VERIFY(!m_driver.item(QStringLiteral("ownServer0")));
        QCOMPARE(home()->currentNode(), QString());
        QVERIFY(m_driver.backTo(QStringLiteral("HomePage")));
    }
};

QTEST_MAIN(TestOwnServerTunnel)
#include "tst_own_server_tunnel.moc"
