// The settings page's "start at login" switch and the autostart entry it writes.
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

#include "program_window.h"
#include "quick_items.h"
#include "theme.h"
#include "window_driver.h"

#include "app_locale.h"
#include "autostart_entry.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "home_logic.h"
#include "platform/linux/xdg_autostart.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
QByteArray entryText()
{
    QFile file(XdgAutostart::path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeEntry(const QByteArray &text)
{
    QDir().mkpath(QFileInfo(XdgAutostart::path()).absolutePath());
    QFile file(XdgAutostart::path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
}  // namespace

class TestStartAtLogin : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

    bool switchIsOn() { return m_driver.shown(QStringLiteral("startAtLoginSwitch"))->property("checked").toBool(); }

private slots:
    void initTestCase()
    {
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, QStringLiteral("/nonexistent/tunnel.sock"));
        AppLocale::instance()->install();
        // The entry lives in this test's own home, never the user's.
        QVERIFY(XdgAutostart::path().startsWith(QDir::homePath()));
        QVERIFY(!QFile::exists(XdgAutostart::path()));
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        QTRY_VERIFY(ControllerRegistry::instance()->find<HomeLogic>());
        QVERIFY(m_driver.click(QStringLiteral("tab2")));
    }

    void offByDefaultThenWrittenAndRemovedBySwitch()
    {
        QVERIFY(!switchIsOn());

        QVERIFY(m_driver.click(QStringLiteral("startAtLoginSwitch")));
        QTRY_VERIFY(QFile::exists(XdgAutostart::path()));
        QVERIFY(switchIsOn());
        QCOMPARE(entryText(), XdgAutostart::contents(QCoreApplication::applicationFilePath()));
        // The desktop reads it as an application entry that starts this program in the tray.
        QSettings entry(XdgAutostart::path(), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(),
                 QCoreApplication::applicationFilePath() + QStringLiteral(" --hidden"));

        QVERIFY(m_driver.click(QStringLiteral("startAtLoginSwitch")));
        QTRY_VERIFY(!QFile::exists(XdgAutostart::path()));
        QVERIFY(!switchIsOn());
    }

    // The page's switches wear the theme, not the desktop's palette: the track primary when
    // on and grey when off, light and dark; pressed, it changes at once.
    void theSwitchFollowsTheTheme()
    {
        QQuickItem *control = m_driver.shown(QStringLiteral("startAtLoginSwitch"));
        QQuickItem *track = findQuickItem(control, QStringLiteral("switchTrack"));
        QVERIFY(track);
        for (bool dark : {false, true}) {
            Theme::instance()->setDark(dark);
            QTRY_COMPARE(track->property("color").value<QColor>(), Theme::instance()->unselectedControl());
            QVERIFY(m_driver.click(QStringLiteral("startAtLoginSwitch")));
            QTRY_COMPARE(track->property("color").value<QColor>(), Theme::instance()->primary());
            QVERIFY(m_driver.click(QStringLiteral("startAtLoginSwitch")));
            QTRY_VERIFY(!switchIsOn());
        }
        Theme::instance()->setDark(false);
    }

    // A tap anywhere on the row turns it on and off as well.
    void theRowTogglesToo()
    {
        QVERIFY(m_driver.click(QStringLiteral("startAtLoginRow")));
        QTRY_VERIFY(QFile::exists(XdgAutostart::path()));
        QTRY_VERIFY(switchIsOn());
        QVERIFY(m_driver.click(QStringLiteral("startAtLoginRow")));
        QTRY_VERIFY(!QFile::exists(XdgAutostart::path()));
        QTRY_VERIFY(!switchIsOn());
    }

    // The entry is the setting: switched off by the desktop, it reads as off; turned on
    // here, it is written anew.
    void anEntryTheDesktopSwitchedOffReadsAsOff_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ours") << XdgAutostart::contents(QStringLiteral("/usr/bin/velmora-vpn")) << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nExec=velmora-vpn\nHidden=true\n")
                                << false;
        QTest::newRow("gnome off") << QByteArray("[Desktop Entry]\nExec=velmora-vpn\nX-GNOME-Autostart-enabled=false\n")
                                   << false;
    }

    void anEntryTheDesktopSwitchedOffReadsAsOff()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, enabled);
        writeEntry(text);
        AutostartEntry entry;
        QCOMPARE(entry.isEnabled(), enabled);
        entry.setEnabled(true);
        QVERIFY(entry.isEnabled());
        QCOMPARE(entryText(), XdgAutostart::contents(QCoreApplication::applicationFilePath()));
        entry.setEnabled(false);
        QVERIFY(!QFile::exists(XdgAutostart::path()));
    }

    void programPathsAreQuotedForTheExecKey_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/velmora-vpn"
                               << "/usr/bin/velmora-vpn";
        QTest::newRow("blank") << "/opt/My Apps/velmora-vpn"
                               << "\"/opt/My Apps/velmora-vpn\"";
        QTest::newRow("dollar and quote") << "/opt/a$b\"c/velmora-vpn"
                                          << "\"/opt/a\\\\$b\\\\\"c/velmora-vpn\"";
        QTest::newRow("backslash") << "/opt/a\\b/velmora-vpn"
                                   << "\"/opt/a\\\\\\\\b/velmora-vpn\"";
        QTest::newRow("percent") << "/opt/100%/velmora-vpn"
                                 << "\"/opt/100%%/velmora-vpn\"";
        // A line break in a folder's name must not start a line (a key) of its own.
        QTest::newRow("line break") << "/opt/a\nHidden=true\r\tb/velmora-vpn"
                                    << "\"/opt/a\\nHidden=true\\r\\tb/velmora-vpn\"";
    }

    void programPathsAreQuotedForTheExecKey()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostart::execArgument(path), exec);
        const QByteArray entry = XdgAutostart::contents(path);
        QCOMPARE(entry.count('\n'), 7);  // its seven lines, whatever the path holds
    }
};

QTEST_MAIN(TestStartAtLogin)
#include "tst_start_at_login.moc"
