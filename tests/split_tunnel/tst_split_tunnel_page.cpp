// The split-tunnel page as a user meets it, through the real window against the scripted
// tunnel service: opened from the settings tab, the installed apps (a data home and a data
// folder of this test's own) searched, two apps ticked, the mode chosen; the service told
// each change; the note about blocking shown once "Block connections without VPN" is on.
// Then a second start of the program (a process of its own, as the first): the choice is
// back, the chosen apps on top, and the service is told it again.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

#include "app_engine.h"
#include "app_locale.h"
#include "base/app_settings.h"
#include "fake_tunnel_service.h"
#include "platform/tunnel_backend.h"
#include "program_window.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "vpn_connection.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QByteArray entry(const QByteArray &name, const QByteArray &icon = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n"
        + (icon.isEmpty() ? QByteArray() : "Icon=" + icon + "\n");
}

// The ids of the page's rows, top to bottom.
QStringList rowIds(const WindowDriver &driver)
{
    QQuickItem *list = driver.item(QStringLiteral("splitAppList"));
    if (!list)
        return {};
    QObject *model = list->property("model").value<QObject *>();
    QStringList ids;
    QMetaObject::invokeMethod(model, "shownIds", Q_RETURN_ARG(QStringList, ids));
    return ids;
}

const QColor firefoxColour(0xe6, 0x60, 0x00);
const QColor gimpColour(0x5c, 0x5d, 0x56);

// The colour drawn at the middle of a row's icon, as the user sees it.
QColor iconColour(const WindowDriver &driver, QQuickWindow *window, const QString &id)
{
    QQuickItem *icon = driver.item(QStringLiteral("splitApp_%1Icon").arg(id));
    if (!icon || icon->property("status").toInt() != 1)  // Image.Ready
        return {};
    const QPointF middle = icon->mapToScene(QPointF(icon->width() / 2, icon->height() / 2));
    const QImage picture = window->grabWindow();
    return picture.pixelColor((middle * picture.devicePixelRatio()).toPoint());
}

bool isTicked(const WindowDriver &driver, const QString &id)
{
    QQuickItem *row = driver.item(QStringLiteral("splitApp_") + id);
    return row && row->property("chosen").toBool();
}

// One start of the program with the window, in this process.
class ProgramRun : public QObject
{
    Q_OBJECT

protected:
    QQmlApplicationEngine m_engine;
    WindowDriver m_driver;

    bool openPage()
    {
        if (!startProgramWindow(m_engine, m_driver) || !m_driver.click(QStringLiteral("tab2"))
            || !m_driver.click(QStringLiteral("splitTunnelRow"))
            || !m_driver.waitForPage(QStringLiteral("SplitTunnelPage")))
            return false;
        // The apps are read once the page is on screen.
        return QTest::qWaitFor([this] { return m_driver.item(QStringLiteral("splitApp_firefox")); });
    }
    // The service's answers to what the page sent are in, and the store is on disk: the next
    // start finds it, and no request is left waiting when the process ends.
    void settle()
    {
        QTRY_VERIFY(!AppServices::current()->vpn()->backend()->awaitingReplies());
        PreferenceStore::instance()->waitForWrites();
    }
    bool clearSearch()
    {
        if (!m_driver.focus(QStringLiteral("splitSearchField")))
            return false;
        m_driver.press(Qt::Key_A, Qt::ControlModifier);
        m_driver.press(Qt::Key_Backspace);
        return QTest::qWaitFor([this] { return rowIds(m_driver).size() == 4; });
    }
};

class FirstRun : public ProgramRun
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareLookAndLanguage();  // the locale and the colour scheme, as main sets them
        QVERIFY(openPage());
        QCOMPARE(rowIds(m_driver), (QStringList{"org.gnome.Calculator", "firefox", "gimp", "org.gnome.Terminal"}));
        // Icons from the theme by name and from a file by path, drawn at the size shown.
        QQuickWindow *window = m_driver.item(QStringLiteral("splitAppList"))->window();
        QTRY_COMPARE(iconColour(m_driver, window, QStringLiteral("firefox")), firefoxColour);
        QTRY_COMPARE(iconColour(m_driver, window, QStringLiteral("gimp")), gimpColour);
        QQuickItem *icon = m_driver.item(QStringLiteral("splitApp_firefoxIcon"));
        QCOMPARE(icon->property("implicitWidth").toReal(), icon->width());
        QVERIFY(m_driver.shown(QStringLiteral("splitMode_off"))->property("current").toBool());
    }

    void searchAndTickTwoApps()
    {
        QVERIFY(m_driver.type(QStringLiteral("splitSearchField"), QStringLiteral("FIRE")));
        QTRY_COMPARE(rowIds(m_driver), QStringList{"firefox"});
        QVERIFY(m_driver.click(QStringLiteral("splitApp_firefox")));
        QTRY_VERIFY(isTicked(m_driver, QStringLiteral("firefox")));
        QVERIFY(clearSearch());
        QVERIFY(m_driver.click(QStringLiteral("splitApp_org.gnome.Terminal")));
        QTRY_VERIFY(isTicked(m_driver, QStringLiteral("org.gnome.Terminal")));
        QVERIFY(!isTicked(m_driver, QStringLiteral("gimp")));
        // A ticked row stays where the pointer ticked it until the list is arranged again.
        QCOMPARE(rowIds(m_driver).last(), QStringLiteral("org.gnome.Terminal"));
    }

    void chooseTheMode()
    {
        QVERIFY(m_driver.click(QStringLiteral("splitMode_exclude")));
        QTRY_VERIFY(m_driver.shown(QStringLiteral("splitMode_exclude"))->property("current").toBool());
        QVERIFY(!m_driver.shown(QStringLiteral("splitMode_off"))->property("current").toBool());
        QVERIFY(!m_driver.item(QStringLiteral("splitBlockingNote"))->isVisible());
        // The service's count of the user's running apps it holds as chosen.
        QCOMPARE(m_driver.waitForText(QStringLiteral("splitCaughtNote"),
                                      [](const QString &text) { return !text.isEmpty(); }),
                 QStringLiteral("Running apps following this choice now: 2"));
        QVERIFY(m_driver.snapshot(QStringLiteral("split-tunnel")));
    }

    // With blocking on, the page says the excluded apps still get out.
    void blockingIsExplained()
    {
        QVERIFY(m_driver.backTo(QStringLiteral("HomePage")));
        QVERIFY(m_driver.click(QStringLiteral("blockWithoutVpnSwitch")));
        QVERIFY(m_driver.click(QStringLiteral("splitTunnelRow")));
        QVERIFY(m_driver.waitForPage(QStringLiteral("SplitTunnelPage")));
        QCOMPARE(m_driver.waitForText(QStringLiteral("splitBlockingNote"),
                                      [](const QString &text) { return !text.isEmpty(); }),
                 QStringLiteral("\"Block connections without VPN\" is on: apps outside the VPN are still let out, "
                                "because you chose them."));
        QVERIFY(m_driver.click(QStringLiteral("splitMode_off")));
        QTRY_VERIFY(!m_driver.item(QStringLiteral("splitBlockingNote"))->isVisible());
        QVERIFY(m_driver.click(QStringLiteral("splitMode_exclude")));
        QTRY_VERIFY(m_driver.item(QStringLiteral("splitBlockingNote"))->isVisible());
    }

    void cleanupTestCase() { settle(); }
};

class SecondRun : public ProgramRun
{
    Q_OBJECT

private slots:
    void theChoiceIsBackWithTheChosenOnTop()
    {
        prepareLookAndLanguage();  // the locale and the colour scheme, as main sets them
        QVERIFY(openPage());
        QCOMPARE(rowIds(m_driver), (QStringList{"firefox", "org.gnome.Terminal", "org.gnome.Calculator", "gimp"}));
        QVERIFY(isTicked(m_driver, QStringLiteral("firefox")));
        QVERIFY(isTicked(m_driver, QStringLiteral("org.gnome.Terminal")));
        QVERIFY(!isTicked(m_driver, QStringLiteral("gimp")));
        QVERIFY(m_driver.shown(QStringLiteral("splitMode_exclude"))->property("current").toBool());
        // Unticked again: the service hears of it and the row keeps its place.
        QVERIFY(m_driver.click(QStringLiteral("splitApp_firefox")));
        QTRY_VERIFY(!isTicked(m_driver, QStringLiteral("firefox")));
        QCOMPARE(rowIds(m_driver).first(), QStringLiteral("firefox"));
    }

    void cleanupTestCase() { settle(); }
};
}  // namespace

// The machine around the two runs: the apps' folders and the scripted service.
class TestSplitTunnelPage : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    QTemporaryDir m_dataFolder;

    bool run(const QString &which)
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), which});
        // The service answers from this process's event loop meanwhile.
        const bool ended = QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 120000);
        if (!ended)
            program.kill();
        return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }
    QJsonObject lastSplitTunnel() const
    {
        const auto sent = m_service.requestsFor(QStringLiteral("splitTunnel"));
        return sent.isEmpty() ? QJsonObject() : sent.last().arguments;
    }

private slots:
    void initTestCase()
    {
        const QString home = qEnvironmentVariable("XDG_DATA_HOME");
        QVERIFY(!home.isEmpty());
        // The machine's own menu stays out: only this folder besides the data home.
        qputenv("XDG_DATA_DIRS", m_dataFolder.path().toUtf8());
        const QString system = m_dataFolder.filePath(QStringLiteral("applications"));
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(firefoxColour);
        const QString iconFile = m_dataFolder.filePath(QStringLiteral("icons/hicolor/32x32/apps/firefox.png"));
        QDir().mkpath(QFileInfo(iconFile).path());
        QVERIFY(writeFile(m_dataFolder.filePath(QStringLiteral("icons/hicolor/index.theme")),
                          "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n"));
        QVERIFY(icon.save(iconFile));
        icon.fill(gimpColour);
        QVERIFY(icon.save(m_dataFolder.filePath(QStringLiteral("gimp.png"))));
        QVERIFY(writeFile(system + "/firefox.desktop", entry("Firefox", "firefox")));
        QVERIFY(writeFile(system + "/gimp.desktop", entry("GIMP", m_dataFolder.filePath("gimp.png").toUtf8())));
        QVERIFY(writeFile(system + "/org.gnome.Terminal.desktop", entry("Terminal", "utilities-terminal")));
        QVERIFY(writeFile(system + "/org.gnome.Calculator.desktop", entry("Calculator")));
        QVERIFY(
            writeFile(system + "/helper.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n"));
        // The user's own entry renames the system's calculator.
        QVERIFY(writeFile(home + "/applications/org.gnome.Calculator.desktop", entry("Calculator")));
        m_service.caught = 2;
        qputenv("VELMORA_TUNNEL_SOCKET", m_service.socketPath().toUtf8());
        qputenv("VELMORA_TUNNEL_SERVICE_UID", QByteArray::number(::getuid()));
        qputenv("VELMORA_LOCALE", "en_US");
    }

    void firstRunTicksTwoAppsAndTheMode()
    {
        QVERIFY(run(QStringLiteral("first")));
        QCOMPARE(lastSplitTunnel(),
                 (QJsonObject{{"mode", "exclude"}, {"apps", QJsonArray{"firefox", "org.gnome.Terminal"}}}));
        // Every change was told, each as it was made.
        QList<QJsonObject> told;
        for (const auto &request : m_service.requestsFor(QStringLiteral("splitTunnel")))
            told << request.arguments;
        QVERIFY(told.contains(QJsonObject{{"mode", "off"}, {"apps", QJsonArray{"firefox"}}}));
        QVERIFY(told.contains(QJsonObject{{"mode", "off"}, {"apps", QJsonArray{"firefox", "org.gnome.Terminal"}}}));
    }

    void secondRunFindsItAndTellsTheService()
    {
        const qsizetype before = m_service.requestsFor(QStringLiteral("splitTunnel")).size();
        QVERIFY(run(QStringLiteral("again")));
        const auto sent = m_service.requestsFor(QStringLiteral("splitTunnel"));
        QVERIFY(sent.size() >= before + 2);
        // Told at start-up as stored, then the untick.
        QCOMPARE(sent[before].arguments,
                 (QJsonObject{{"mode", "exclude"}, {"apps", QJsonArray{"firefox", "org.gnome.Terminal"}}}));
        QCOMPARE(lastSplitTunnel(), (QJsonObject{{"mode", "exclude"}, {"apps", QJsonArray{"org.gnome.Terminal"}}}));
    }
};

int main(int argc, char *argv[])
{
    // A QApplication, as the program makes; QtTest, built with the widgets, takes qApp for one.
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype runAt = arguments.indexOf(QStringLiteral("--run"));
    if (runAt > 0 && runAt + 1 < arguments.size()) {
        setApplicationIdentity();
        std::unique_ptr<QObject> run;
        if (arguments[runAt + 1] == u"first")
            run = std::make_unique<FirstRun>();
        else
            run = std::make_unique<SecondRun>();
        return QTest::qExec(run.get(), QStringList{arguments.first()});
    }
    TestSplitTunnelPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_split_tunnel_page.moc"
