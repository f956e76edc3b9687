/*
 * Loads the program's QML window once and works it by item name through the driver, then reads the
 * outcome from item properties, the page stack, the store and the requests the service received.
 * All tests share the window, the controllers and the store and run in the order they are
 * declared. That order matters: theListShowsTwoGroupsAndMarksTheCurrentEntry leaves the list page
 * open, and the next test clicks a row in it. The other tests start and end on the VPN page,
 * because openServerList() begins with a click on that page's current server row.
 */
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLibrary>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "program_window.h"
#include "stored_choice_setup.h"

#include "app_engine.h"
#include "app_locale.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "custom_theme.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "page_stack.h"
#include "quick_items.h"
#include "server_entry.h"
#include "server_list_logic.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "window_driver.h"

// Brings in the statically linked QML plugin; without it the engine could not find the module's
// types. The macro has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

// The VPN page and the server list page in the program's window, pressed like a user
// would, against a scripted tunnel service. With VELMORA_SCREENSHOT_DIR set, the pages
// are also saved there as pictures (light and dark).
class TestServerListPage : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    // Declared after the service, so the engine is destroyed first and the service outlives it.
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

    // Looked up anew at each call, because the controller is not there until the list page has
    // brought it; openServerList() waits for that.
    ServerListLogic *listLogic() { return ControllerRegistry::instance()->find<ServerListLogic>(); }
    QQuickItem *item(const QString &name) { return m_driver.item(name); }

    // Lays the scene out as the next frame shows it (positioners arrange their rows then).
    void settle()
    {
        // The spy is made before the update is asked for, so that a frame swapped at once is not
        // missed.
        QSignalSpy swapped(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        QVERIFY(swapped.wait());
    }

    // Waits until the home controller shows the stage. The page's items may still lag behind,
    // which is why tests wait for their properties as well.
    void setStage(const QString &code)
    {
        m_service.sendStage(code);
        QTRY_COMPARE(tunnelStageCode(home()->stage()), code);
    }

    void saveScreenshot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        // Without the variable nothing is saved and the delay below is skipped, so ordinary runs
        // stay fast. When it is set, the folder must already exist, since saving a picture does
        // not create it.
        if (folder.isEmpty())
            return;
        QTest::qWait(700);  // colour changes and pictures settle
        QVERIFY(m_window->grabWindow().save(QDir(folder).filePath(name)));
    }

    // Works only from the page that shows the current server row. The waits follow the order of
    // opening: the page is on top, its controller is registered, its first row exists. The list
    // page is left open for the caller.
    void openServerList()
    {
        QVERIFY(m_driver.click(QStringLiteral("currentServer")));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("ServerListPage"));
        QTRY_VERIFY(listLogic());
        QTRY_VERIFY(item(QStringLiteral("premiumServer0")));
    }

    static QColor tintOf(QQuickItem *icon) { return icon->property("tint").value<QColor>(); }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("velmora-vpn-test"));
        NoticeQueue::instance()->setDurations(1, 1);
        // Locale and socket path are set before the window is loaded, since the controllers that
        // come with it read English texts and talk to the scripted service from the start.
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_service.socketPath());
        AppLocale::instance()->install();
        Theme::instance()->setDark(false);
        QStringList stored;
        for (int i = 1; i <= 10; ++i)
            stored << QStringLiteral("10.77.%1.1:51820").arg(i);
        // The store is open and holds a full list of ten before the window loads, so the list page
        // can show stored entries without a probe.
        QCoro::waitFor(PreferenceStore::instance()->open());
        PreferenceStore::instance()->writeList(PrefKey::serverList, stored);
        // An endpoint that no entry has, so that a later choice visibly replaces it.
        PreferenceStore::instance()->writeText(PrefKey::configKey, QStringLiteral("[Peer]\nEndpoint = old:1"));

        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        // The controller and its version text arrive after the window does; tests that used home()
        // earlier could meet a null pointer.
        QTRY_VERIFY(home());
        QTRY_VERIFY(home()->version() != QString());
    }

    void vpnPageFollowsTheStage_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("primaryDisc");  // else the card colour
        QTest::addColumn<QString>("symbol");
        // Five stages in two looks give ten rows. Text and disc do not change together: the text
        // says connected only in the "connected" stage, while the disc is also primary for
        // "connecting" and "no_connection".
        for (bool dark : {false, true}) {
            const char *look = dark ? "dark" : "light";
            QTest::addRow("disconnected, %s", look)
                << "disconnected" << dark << "VPN is disconnected" << false << "powerSymbol";
            QTest::addRow("connecting, %s", look)
                << "connecting" << dark << "VPN is disconnected" << true << "powerSymbol";
            QTest::addRow("connected, %s", look) << "connected" << dark << "VPN is connected" << true << "rocketSymbol";
            QTest::addRow("disconnecting, %s", look)
                << "disconnecting" << dark << "VPN is disconnected" << false << "powerSymbol";
            QTest::addRow("no connection, %s", look)
                << "no_connection" << dark << "VPN is disconnected" << true << "powerSymbol";
        }
    }

    void vpnPageFollowsTheStage()
    {
        QFETCH(QString, stage);
        QFETCH(bool, dark);
        QFETCH(QString, status);
        QFETCH(bool, primaryDisc);
        QFETCH(QString, symbol);
        setStoredChoice(home()->vpn(), QStringLiteral("10.77.2.1:51820#2"));
        Theme::instance()->setDark(dark);
        setStage(stage);

        QTRY_COMPARE(item(QStringLiteral("statusText"))->property("text").toString(), status);
        // The expected colour is read from the theme after the look was switched, so one
        // comparison serves light and dark.
        const QColor disc = primaryDisc ? Theme::instance()->primary() : Theme::instance()->card();
        QTRY_COMPARE(item(QStringLiteral("connectDisc"))->property("color").value<QColor>(), disc);
        QVERIFY(item(symbol));
        // The rocket is white; the power symbol is the primary colour, also on a primary
        // disc, where the button is a plain disc.
        QCOMPARE(item(symbol)->property("tint").value<QColor>(),
                 symbol == u"rocketSymbol" ? Theme::instance()->onFill() : Theme::instance()->primary());
        // The ring is seen, and animated, only while connected.
        QQuickItem *ring = item(QStringLiteral("glowRing"));
        QCOMPARE(ring->isVisible(), stage == u"connected");
        if (stage == u"connected")
            QCOMPARE(ring->property("color").value<QColor>(), disc);

        if (stage == u"disconnected" || stage == u"connecting" || stage == u"connected")
            saveScreenshot(QStringLiteral("vpn-%1-%2.png").arg(stage, dark ? "dark" : "light"));
        // Later tests save pictures named "light" and count on this look.
        Theme::instance()->setDark(false);
    }

    void theConnectButtonToggles()
    {
        // The choice is set in the controller and in the store, so that the button has a server to
        // connect to.
        setStoredChoice(home()->vpn(), QStringLiteral("10.77.2.1:51820#2"));
        PreferenceStore::instance()->writeText(PrefKey::currentNode, QStringLiteral("10.77.2.1:51820#2"));
        setStage(QStringLiteral("disconnected"));
        m_service.requests.clear();
        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_COMPARE(m_service.requestsFor("start").size(), 1);
        // The scripted service does not move to the next stage by itself here; the test sends it.
        // Only then does a second click on the same button mean stop.
        setStage(QStringLiteral("connected"));
        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_COMPARE(m_service.requestsFor("stop").size(), 1);
        setStage(QStringLiteral("disconnected"));
    }

    void theNotificationButtonOpensTheNotifications()
    {
        // Compared as a depth before and after, so the test does not depend on how many pages are
        // already open.
        const int depth = PageStack::instance()->depth();
        QVERIFY(m_driver.click(QStringLiteral("notificationButton")));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("NotifyPage"));
        PageStack::instance()->back();
        QTRY_COMPARE(PageStack::instance()->depth(), depth);
    }

    void anEmptyCurrentEntryShowsHashAndAmber()
    {
        setStoredChoice(home()->vpn(), QString());
        QQuickItem *row = item(QStringLiteral("currentServer"));
        QTRY_COMPARE(findQuickItem(row, QStringLiteral("label"))->property("text").toString(), QStringLiteral("#"));
        // With no entry chosen, the row takes the signal colour of the free group.
        QCOMPARE(tintOf(findQuickItem(row, QStringLiteral("signalIcon"))), ServerEntries::freeSignal);
    }

    void theListShowsTwoGroupsAndMarksTheCurrentEntry()
    {
        setStoredChoice(home()->vpn(), QStringLiteral("10.77.2.1:51820#2"));
        openServerList();
        for (int i = 0; i < 7; ++i) {
            QQuickItem *row = item(QStringLiteral("premiumServer%1").arg(i));
            QVERIFY(row);
            QCOMPARE(findQuickItem(row, QStringLiteral("label"))->property("text").toString(),
                     QStringLiteral("#1#51820#%1").arg(i + 1));
            QCOMPARE(tintOf(findQuickItem(row, QStringLiteral("signalIcon"))), ServerEntries::premiumSignal);
            QCOMPARE(row->property("current").toBool(), i == 1);
        }
        for (int i = 0; i < 3; ++i) {
            QQuickItem *row = item(QStringLiteral("freeServer%1").arg(i));
            QVERIFY(row);
            QCOMPARE(row->property("entry").toString(), QStringLiteral("10.77.%1.1:51820#%1").arg(i + 8));
            QCOMPARE(tintOf(findQuickItem(row, QStringLiteral("signalIcon"))), ServerEntries::freeSignal);
            QVERIFY(!row->property("current").toBool());
        }
        QTRY_COMPARE(item(QStringLiteral("premiumServer1Mark"))->property("color").value<QColor>(), QColor(0xFF2570FC));
        saveScreenshot(QStringLiteral("server-list-light.png"));
        Theme::instance()->setDark(true);
        saveScreenshot(QStringLiteral("server-list-dark.png"));
        Theme::instance()->setDark(false);
    }

    void choosingAnEntryLeavesTheListAndShowsIt()
    {
        // A tall window shows the whole list, so no scrolling stands between us and the row.
        m_window->resize(360, 1100);
        // Starts on the list page left open by the test before. Free row 1 comes after seven
        // premium rows and free row 0, which makes it the ninth entry.
        QVERIFY(m_driver.click(QStringLiteral("freeServer1Trailing")));  // the selection mark of entry 9
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
        QCOMPARE(home()->currentNode(), QStringLiteral("10.77.9.1:51820#9"));
        QCOMPARE(PreferenceStore::instance()->readText(PrefKey::currentNode), QStringLiteral("10.77.9.1:51820#9"));
        // The configuration may be written after the page has been left, so this is waited for,
        // while the choice itself is already in place.
        QTRY_COMPARE(PreferenceStore::instance()->readText(PrefKey::configKey),
                     QStringLiteral("[Peer]\nEndpoint = 10.77.9.1:51820"));
        QQuickItem *row = item(QStringLiteral("currentServer"));
        QTRY_COMPARE(findQuickItem(row, QStringLiteral("label"))->property("text").toString(),
                     QStringLiteral("#1#51820#9"));
        QCOMPARE(tintOf(findQuickItem(row, QStringLiteral("signalIcon"))), ServerEntries::freeSignal);
        m_window->resize(360, 640);
        // A frame at the restored size has to be shown first, or the picture could catch the old
        // layout.
        settle();
        saveScreenshot(QStringLiteral("vpn-chosen-entry-light.png"));
    }

    // A configuration of the user's own: added (as the file picker and a drop add it), shown
    // in its own group, chosen, connected with its own configuration, renamed through the
    // dialog and deleted after the warning, the tunnel stopped with it.
    void anOwnServerIsAddedChosenRenamedAndDeleted()
    {
        m_window->resize(360, 1100);
        openServerList();
        QTRY_VERIFY(m_driver.shown(QStringLiteral("ownServersEmpty")));
        // "Add" opens the file picker (the file then comes in as a drop brings it).
        QObject *picker = m_window->findChild<QObject *>(QStringLiteral("configurationPicker"));
        QVERIFY(picker);
        QVERIFY(m_driver.click(QStringLiteral("addOwnServerButton")));
        QTRY_VERIFY(picker->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(picker, "reject"));
        QTRY_VERIFY(!picker->property("visible").toBool());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("home.conf"));
        // Kept as bytes because the start request is later compared with exactly this text, blank
        // line included.
        const QByteArray config = "[Interface]\nPrivateKey = " + QByteArray(32, '\x11').toBase64()
            + "\nAddress = 10.77.200.2/32\n\n[Peer]\nPublicKey = " + QByteArray(32, '\x22').toBase64()
            + "\nAllowedIPs = 0.0.0.0/0\nEndpoint = 192.0.2.7:51820\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config);
        // Closing writes the buffered bytes out, so the import reads the complete file.
        file.close();
        // Remembered to show that choosing an own server does not overwrite the configuration used
        // for the listed servers.
        const QString providerConfig = PreferenceStore::instance()->readText(PrefKey::configKey);

        home()->importOwnServer(QUrl::fromLocalFile(path));
        // The server's name is the file name without its ending: "home.conf" becomes "home".
        QTRY_COMPARE(NoticeQueue::instance()->text(), QStringLiteral("Added home"));
        QTRY_VERIFY(item(QStringLiteral("ownServer0")));
        QVERIFY(!item(QStringLiteral("ownServersEmpty"))->isVisible());
        QCOMPARE(
            findQuickItem(item(QStringLiteral("ownServer0")), QStringLiteral("label"))->property("text").toString(),
            QStringLiteral("home"));
        saveScreenshot(QStringLiteral("server-list-own-light.png"));

        // Leaving the page is the back action, which closes a notice first: once it is gone.
        QTRY_VERIFY(!NoticeQueue::instance()->isOnScreen());
        QVERIFY(m_driver.click(QStringLiteral("ownServer0Trailing")));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
        const QString entry = home()->currentNode();
        // An own server is stored as "own:" and its identifier, not as an address, so renaming it
        // later does not change the choice.
        QVERIFY(entry.startsWith(QStringLiteral("own:")));
        QTRY_COMPARE(
            findQuickItem(item(QStringLiteral("currentServer")), QStringLiteral("label"))->property("text").toString(),
            QStringLiteral("home"));
        QCOMPARE(PreferenceStore::instance()->readText(PrefKey::configKey), providerConfig);  // untouched

        setStage(QStringLiteral("disconnected"));
        // Cleared once here, and the single stop expected after the deletion is counted from this
        // point on.
        m_service.requests.clear();
        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_COMPARE(m_service.requestsFor("start").size(), 1);
        const QJsonObject start = m_service.requestsFor("start").first().arguments;
        // The tunnel gets the imported text byte for byte, while the address field carries the
        // "own:" entry.
        QCOMPARE(start.value(QStringLiteral("wgQuickConfig")).toString().toUtf8(), config);
        QCOMPARE(start.value(QStringLiteral("serverAddress")).toString(), entry);
        setStage(QStringLiteral("connected"));

        openServerList();
        QTRY_VERIFY(item(QStringLiteral("ownServer0Rename")));
        QVERIFY(m_driver.click(QStringLiteral("ownServer0Rename")));
        QTRY_VERIFY(m_driver.shown(QStringLiteral("renameField")));
        // The field already holds "home" and the typed text is added to it, hence the leading
        // space.
        QVERIFY(m_driver.type(QStringLiteral("renameField"), QStringLiteral(" router")));
        QVERIFY(m_driver.click(QStringLiteral("renameOk")));
        QTRY_COMPARE(
            findQuickItem(item(QStringLiteral("ownServer0")), QStringLiteral("label"))->property("text").toString(),
            QStringLiteral("home router"));

        // Done while connected with this very server, so the deletion also has to stop the tunnel
        // and empty the choice.
        QVERIFY(m_driver.click(QStringLiteral("ownServer0Delete")));
        QTRY_VERIFY(m_driver.shown(QStringLiteral("deleteOk")));
        QVERIFY(m_driver.click(QStringLiteral("deleteOk")));
        QTRY_VERIFY(!item(QStringLiteral("ownServer0")));
        QTRY_VERIFY(m_driver.shown(QStringLiteral("ownServersEmpty")));
        QTRY_COMPARE(m_service.requestsFor("stop").size(), 1);  // its tunnel went with it
        QCOMPARE(home()->currentNode(), QString());
        // Ends the stage by hand and goes back with Escape, leaving the VPN page and a
        // disconnected service for the next test.
        setStage(QStringLiteral("disconnected"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
        m_window->resize(360, 640);
    }

    void theLoadingDialogRefusesBack()
    {
        openServerList();
        QLibrary held(QStringLiteral(STANDIN_PROBE_HELD));
        // Loading the same path again gives the library already in memory, so this Release acts on
        // the probe the controller runs. It is resolved before the refresh, so that a missing
        // function ends the test before a probe is waiting.
        auto release = reinterpret_cast<void (*)()>(held.resolve("Release"));
        QVERIFY(release);
        listLogic()->setProbeLibrary(QStringLiteral(STANDIN_PROBE_HELD));
        QVERIFY(m_driver.click(QStringLiteral("refreshButton")));
        QTRY_VERIFY(item(QStringLiteral("probeLoadingDialog")) || listLogic()->isProbing());
        QVERIFY(listLogic()->isProbing());

        QTest::keyClick(m_window, Qt::Key_Escape);
        // Gives a back action time to take effect; checked at once, the page would still be on top
        // even if Escape had been accepted.
        QTest::qWait(100);
        QCOMPARE(PageStack::instance()->top(), QStringLiteral("ServerListPage"));
        QVERIFY(listLogic()->isProbing());
        saveScreenshot(QStringLiteral("server-list-loading-light.png"));

        release();
        QTRY_VERIFY(!listLogic()->isProbing());
        QCOMPARE(listLogic()->entries().first(), QStringLiteral("10.77.1.1:51820#1"));
        // The same key leaves the page now, which shows that it was the running probe that held it
        // back.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
    }
};

// The window needs a GUI application, which this macro sets up when the GUI modules are linked.
QTEST_MAIN(TestServerListPage)
#include "tst_server_list_page.moc"
