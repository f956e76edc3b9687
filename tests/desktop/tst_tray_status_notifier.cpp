// The tray icon as a desktop panel sees it: the real program on an X server (Xvfb), on a
// private session bus where a stand-in panel's StatusNotifierWatcher says a tray host is
// there. The program registers a StatusNotifierItem; its tool tip and its menu (over the
// dbusmenu protocol) follow the tunnel, and the menu's entries do what they say.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QtTest>

#include "fake_tunnel_service.h"
#include "program_run.h"
#include "status_notifier_watcher.h"
#include "virtual_display.h"

namespace {
struct MenuEntry {
    int id = 0;
    QString label;
};

// A dbusmenu layout node: (id, properties, children as variants of nodes).
void readLayout(const QDBusArgument &node, QList<MenuEntry> &entries)
{
    int id = 0;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        readLayout(qvariant_cast<QDBusArgument>(child.variant()), entries);
    }
    node.endArray();
    node.endStructure();
    if (properties.value(QStringLiteral("type")).toString() != u"separator" && id != 0)
        entries.append({id, properties.value(QStringLiteral("label")).toString()});
}
}  // namespace

class TestTrayStatusNotifier : public QObject
{
    Q_OBJECT

    StatusNotifierWatcher m_watcher;
    FakeTunnelService m_service;
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<ProgramRun> m_program;
    QString m_item;  // the program's bus name

    QDBusConnection bus() { return QDBusConnection::sessionBus(); }

    QVariant itemProperty(const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(m_item, QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), name});
        const QDBusMessage reply = bus().call(get);
        return reply.arguments().isEmpty() ? QVariant()
                                           : qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

    // The tool tip's title: (icon name, icon pixmaps, title, text).
    QString toolTipTitle()
    {
        const QVariant value = itemProperty(QStringLiteral("ToolTip"));
        if (!value.canConvert<QDBusArgument>())
            return {};
        const QDBusArgument toolTip = qvariant_cast<QDBusArgument>(value);
        QString iconName, title, text;
        toolTip.beginStructure();
        toolTip >> iconName;
        toolTip.beginArray();
        while (!toolTip.atEnd()) {
            int width = 0, height = 0;
            QByteArray pixels;
            toolTip.beginStructure();
            toolTip >> width >> height >> pixels;
            toolTip.endStructure();
        }
        toolTip.endArray();
        toolTip >> title >> text;
        toolTip.endStructure();
        return title;
    }

    QString menuPath() { return qvariant_cast<QDBusObjectPath>(itemProperty(QStringLiteral("Menu"))).path(); }

    QList<MenuEntry> menu()
    {
        QDBusMessage getLayout = QDBusMessage::createMethodCall(
            m_item, menuPath(), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        getLayout.setArguments({0, -1, QStringList{}});
        const QDBusMessage reply = bus().call(getLayout);
        QList<MenuEntry> entries;
        if (reply.arguments().size() == 2)
            readLayout(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), entries);
        return entries;
    }

    QStringList menuLabels()
    {
        QStringList labels;
        for (const MenuEntry &entry : menu())
            labels << entry.label;
        return labels;
    }

    // What a panel sends when the user clicks a menu entry.
    void click(const QString &label)
    {
        for (const MenuEntry &entry : menu()) {
            if (entry.label != label)
                continue;
            QDBusMessage event = QDBusMessage::createMethodCall(
                m_item, menuPath(), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
            event.setArguments({entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
            QVERIFY(bus().call(event).type() == QDBusMessage::ReplyMessage);
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no menu entry ") + label));
    }

private slots:
    void initTestCase()
    {
        if (!bus().isConnected())
            QSKIP("needs a session bus (run through scripts/test-env --keyring)");
        QVERIFY(m_watcher.start());
        m_display = std::make_unique<VirtualDisplay>();
        QVERIFY2(!m_display->name().isEmpty(), "Xvfb did not start");
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DISPLAY"), m_display->name());
        environment.insert(QStringLiteral("VELMORA_TUNNEL_SOCKET"), m_service.socketPath());
        // Started as the autostart entry starts it: hidden in the tray.
        m_program = std::make_unique<ProgramRun>(QStringList{QStringLiteral("--hidden")}, QStringLiteral("xcb"),
                                                 environment);
        QTRY_VERIFY2_WITH_TIMEOUT(!m_watcher.registered.isEmpty(), m_program->output().constData(), 20000);
        m_item = m_watcher.registered.first().service;
        // The item is the program's own: its bus name belongs to the program's process.
        const QDBusReply<uint> owner = bus().interface()->servicePid(m_item);
        QCOMPARE(qint64(owner.value()), m_program->pid());
        // No frame is drawn while hidden, yet the start-up sequence ran: it follows the tunnel.
        QVERIFY(m_service.waitForClient(15000));
        QTRY_COMPARE(m_service.requestsFor(QStringLiteral("initialize")).size(), 1);
    }

    void theItemShowsTheProgram()
    {
        QCOMPARE(itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QTRY_COMPARE(toolTipTitle(), QStringLiteral("Velmora VPN: VPN is disconnected"));
        QTRY_COMPARE(menuLabels(),
                     (QStringList{QStringLiteral("Connect"), QStringLiteral("Show window"), QStringLiteral("Quit")}));
    }

    void theItemFollowsTheTunnelAndItsMenuDisconnects()
    {
        m_service.sendStage(QStringLiteral("connected"));
        QTRY_COMPARE(toolTipTitle(), QStringLiteral("Velmora VPN: VPN is connected"));
        QTRY_COMPARE(menuLabels().value(0), QStringLiteral("Disconnect"));
        click(QStringLiteral("Disconnect"));
        QTRY_COMPARE(m_service.requestsFor(QStringLiteral("stop")).size(), 1);
        m_service.sendStage(QStringLiteral("disconnected"));
        QTRY_COMPARE(menuLabels().value(0), QStringLiteral("Connect"));
    }

    // Quit ends the program and leaves the tunnel to the service: no stop is sent.
    void quitEndsTheProgramAndLeavesTheTunnel()
    {
        m_service.sendStage(QStringLiteral("connected"));
        QTRY_COMPARE(toolTipTitle(), QStringLiteral("Velmora VPN: VPN is connected"));
        m_service.requests.clear();
        click(QStringLiteral("Quit"));
        QVERIFY(m_program->finished());
        QCOMPARE(m_program->exitCode(), 0);
        QVERIFY(m_service.requestsFor(QStringLiteral("stop")).isEmpty());
    }

    // Started at login before the panel: the window opens without a tray, and the item is
    // registered once the panel's watcher appears.
    void aPanelThatAppearsLaterGetsTheItem()
    {
        m_watcher.stop();
        m_service.sendStage(QStringLiteral("disconnected"));
        m_service.requests.clear();
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DISPLAY"), m_display->name());
        environment.insert(QStringLiteral("VELMORA_TUNNEL_SOCKET"), m_service.socketPath());
        m_program = std::make_unique<ProgramRun>(QStringList{}, QStringLiteral("xcb"), environment);
        QTRY_COMPARE_WITH_TIMEOUT(m_service.requestsFor(QStringLiteral("initialize")).size(), 1, 15000);
        QVERIFY(m_watcher.registered.isEmpty());

        QVERIFY(m_watcher.start());
        QTRY_VERIFY2_WITH_TIMEOUT(!m_watcher.registered.isEmpty(), m_program->output().constData(), 15000);
        m_item = m_watcher.registered.first().service;
        QCOMPARE(qint64(bus().interface()->servicePid(m_item).value()), m_program->pid());
        QTRY_COMPARE(menuLabels(),
                     (QStringList{QStringLiteral("Connect"), QStringLiteral("Show window"), QStringLiteral("Quit")}));
    }
};

QTEST_GUILESS_MAIN(TestTrayStatusNotifier)
#include "tst_tray_status_notifier.moc"
