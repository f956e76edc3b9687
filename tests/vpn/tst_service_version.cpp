// A program and a tunnel service of different versions: an upgrade while the window is open
// leaves the running program facing a service of another version (or one from before
// versions, when only the program is new). The VPN page says so in words, a connect sends
// no configuration to it, and the service of the program's own version back clears it.
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include "app_locale.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "debug_log_reader.h"
#include "home_logic.h"
#include "platform/tunnel_backend.h"
#include "program_window.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "stored_choice_setup.h"
#include "tunnel_protocol.h"
#include "tunnel_rig.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
const QString otherVersionText = QStringLiteral(
    "The tunnel service is a different version from this program, probably after an update: quit Velmora VPN and "
    "start it again, or restart the computer");
}  // namespace

class TestServiceVersion : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_socketPath = m_folder.filePath(QStringLiteral("tunnel.sock"));
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

    QString failureShown() const
    {
        QQuickItem *text = m_driver.item(QStringLiteral("failureText"));
        return text && text->isVisible() ? text->property("text").toString() : QString();
    }

    // The service at the program's socket replaced, as a package upgrade restarts it.
    QString replaceService(TunnelRig &rig, const QString &program, const QByteArray &version)
    {
        rig.removeService();
        if (!QTest::qWaitFor([] { return !home()->tunnel()->serviceAvailable(); }, 10000))
            return QStringLiteral("the program did not see the service go");
        rig.setServiceProgram(program);
        qputenv("VELMORA_TEST_PROTOCOL_VERSION", version);
        const QString error = rig.startService({QString::number(::getuid())});
        qunsetenv("VELMORA_TEST_PROTOCOL_VERSION");
        return error;
    }

private slots:
    void initTestCase()
    {
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_socketPath);
        AppLocale::instance()->install();
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        QTRY_VERIFY(home());
        QTRY_VERIFY(home()->version() != QString());  // the start-up sequence has run
        home()->switchTab(0);
    }

    void aServiceOfAnotherVersionIsNamed_data()
    {
        QTest::addColumn<QByteArray>("version");  // what the replacing service answers "initialize" with
        QTest::newRow("a newer service") << QByteArray::number(TunnelProtocol::version + 1);
        QTest::newRow("a service from before versions") << QByteArray("none");
    }
    void aServiceOfAnotherVersionIsNamed()
    {
        QFETCH(QByteArray, version);
        TunnelRig rig(m_socketPath);
        VERIFY_NO_ERROR(rig.startService({QString::number(::getuid())}));
        QTRY_VERIFY_WITH_TIMEOUT(home()->tunnel()->serviceAvailable(), 15000);
        QCOMPARE(failureShown(), QString());  // the same version: nothing to say
        auto *store = PreferenceStore::instance();
        store->writeText(PrefKey::configKey, QStringLiteral("[Interface]\nPrivateKey = not-a-key\n"));
        setStoredChoice(home()->vpn(), QStringLiteral("10.77.251.1:51820#1"));

        // Said as soon as the program meets it again, before anybody presses anything.
        VERIFY_NO_ERROR(replaceService(rig, QStringLiteral(VELMORA_ANY_VERSION_SERVICE_PATH), version));
        QTRY_COMPARE_WITH_TIMEOUT(failureShown(), otherVersionText, 15000);

        // A connect is refused by the program itself: the configuration never reaches that service.
        const qsizetype before = debugLogText().count(QStringLiteral("failed to start "));
        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_VERIFY_WITH_TIMEOUT(debugLogText().count(QStringLiteral("failed to start ")) > before, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(failureShown(), otherVersionText, 15000);
        QCOMPARE(m_driver.textOf(QStringLiteral("statusText")), QStringLiteral("VPN is disconnected"));
        QVERIFY(!rig.service().log().contains("start requested"));
        QVERIFY(m_driver.snapshot(QStringLiteral("vpn-service-version-")
                                  + QString(QTest::currentDataTag()).replace(u' ', u'-')));

        // The service of the program's own version back (the computer restarted): all is well again.
        VERIFY_NO_ERROR(replaceService(rig, QString(), QByteArray()));
        QTRY_COMPARE_WITH_TIMEOUT(failureShown(), QString(), 15000);
        rig.removeService();
        QTRY_VERIFY(!home()->tunnel()->serviceAvailable());
    }
};

QTEST_MAIN(TestServiceVersion)
#include "tst_service_version.moc"
