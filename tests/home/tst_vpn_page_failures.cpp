// The VPN page tells the user why connecting did not work, with the real tunnel service
// (or none at all) behind the program's socket, pressed through the real window.
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <unistd.h>

#include "app_locale.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "debug_log_reader.h"
#include "home_logic.h"
#include "platform/linux/tunnel_client.h"
#include "privileges.h"
#include "program_window.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "stored_choice_setup.h"
#include "tunnel_rig.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
const QString someKey = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");

// A well-formed configuration whose peer address leads nowhere.
QString configurationToNowhere()
{
    return QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = 10.77.201.2/32\n\n[Peer]\nPublicKey = %1\n"
                          "AllowedIPs = 10.77.201.0/24\nEndpoint = 10.77.251.1:51820\n")
        .arg(someKey);
}

// A folder to put first on the service's PATH: `ip` as it is, an `nft` that loads nothing
// (refusing every table, or taking it without touching the machine's) and, with the refusing
// one, a wireguard-go that never makes its device (it starts while the holes are opened, and
// must not fail first); else no wireguard-go.
class StandinTools
{
public:
    explicit StandinTools(bool nftRefuses)
    {
        QFile::link(QStandardPaths::findExecutable(QStringLiteral("ip")), m_folder.filePath(QStringLiteral("ip")));
        // The table read to its end with the shell's own `read`: PATH leads only here.
        write(QStringLiteral("nft"),
              nftRefuses ? "#!/bin/sh\nwhile read -r line; do :; done\n"
                           "echo 'Error: the stand-in refuses every table' >&2\nexit 1\n"
                         : "#!/bin/sh\nwhile read -r line; do :; done\n");
        if (nftRefuses)
            write(QStringLiteral("wireguard-go"), "#!/bin/sh\nexec /bin/sleep 30\n");
    }
    QString path() const { return m_folder.path(); }

private:
    void write(const QString &name, const QByteArray &script)
    {
        QFile file(m_folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(script);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir m_folder;
};
}  // namespace

class TestVpnPageFailures : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_socketPath = m_folder.filePath(QStringLiteral("tunnel.sock"));
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

    // The reason on the page as the user sees it: nothing while it is hidden.
    QString failureShown() const
    {
        QQuickItem *text = m_driver.item(QStringLiteral("failureText"));
        return text && text->isVisible() ? text->property("text").toString() : QString();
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

    void theReasonIsShownAndTheButtonWorksAgain_data()
    {
        // "none", "other user", "allowed", "allowed, no peer", "allowed, nft refusing", "allowed, no wireguard-go"
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("shown");  // how the text begins; the service's own words may follow
        QTest::newRow("service not running") << QStringLiteral("none") << configurationToNowhere()
                                             << QStringLiteral("The tunnel service is not running or not installed");
        QTest::newRow("user not allowed") << QStringLiteral("other user") << configurationToNowhere()
                                          << QStringLiteral("This user is not allowed to use the tunnel service");
        QTest::newRow("configuration refused")
            << QStringLiteral("allowed") << QStringLiteral("[Interface]\nPrivateKey = not-a-key\n")
            << QStringLiteral("The connection settings were refused: invalid WireGuard configuration: line 2: "
                              "PrivateKey is not a base64-encoded 32-byte key");
        QTest::newRow("server does not answer")
            << QStringLiteral("allowed, no peer") << configurationToNowhere()
            << QStringLiteral("The server does not answer: no connection within the time limit");
        QTest::newRow("firewall not set up")
            << QStringLiteral("allowed, nft refusing") << configurationToNowhere()
            << QStringLiteral(
                   "The firewall that keeps traffic from leaking could not be set up, so no tunnel was made: "
                   "cannot set the firewall: nft -f - failed: Error: the stand-in refuses every table");
        QTest::newRow("no wireguard-go")
            << QStringLiteral("allowed, no wireguard-go") << configurationToNowhere()
            << QStringLiteral("WireGuard could not be started (is wireguard-go installed?): cannot start wireguard-go");
    }
    void theReasonIsShownAndTheButtonWorksAgain()
    {
        QFETCH(QString, service);
        QFETCH(QString, configuration);
        QFETCH(QString, shown);
        std::optional<StandinTools> tools;  // as long as the service runs
        TunnelRig rig(m_socketPath);
        if (service == u"other user") {
            VERIFY_NO_ERROR(rig.startService({QString::number(::getuid() + 1)}));
        } else if (service == u"allowed") {
            VERIFY_NO_ERROR(rig.startService({QString::number(::getuid())}));
        } else if (service == u"allowed, nft refusing" || service == u"allowed, no wireguard-go") {
            // In this namespace, safely: nothing reaches the machine's firewall, and the
            // tunnel ends before it has a device.
            tools.emplace(service == u"allowed, nft refusing");
            const QByteArray path = qgetenv("PATH");
            qputenv("PATH", tools->path().toUtf8());
            qputenv("VELMORA_DATA_PLANE", "wireguard-go");
            const auto restore = qScopeGuard([&] {
                qputenv("PATH", path);
                qunsetenv("VELMORA_DATA_PLANE");
            });
            VERIFY_NO_ERROR(rig.startService({QString::number(::getuid())}));
        } else if (service == u"allowed, no peer") {
            REQUIRE_TUNNEL_PREREQUISITES();
            VERIFY_NO_ERROR(rig.createClient(QStringLiteral("vt-page-f")));
            VERIFY_NO_ERROR(rig.startService({QString::number(::getuid())},
                                             {QStringLiteral("--handshake-timeout"), QStringLiteral("1")}));
        }
        auto *store = PreferenceStore::instance();
        store->writeText(PrefKey::currentNode, QStringLiteral("10.77.251.1:51820#1"));
        store->writeText(PrefKey::configKey, configuration);
        setStoredChoice(home()->vpn(), QStringLiteral("10.77.251.1:51820#1"));

        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_VERIFY2_WITH_TIMEOUT(failureShown().startsWith(shown), qPrintable(failureShown()), 15000);
        QVERIFY(home()->stage() != TunnelStage::connected);
        QCOMPARE(m_driver.textOf(QStringLiteral("statusText")), QStringLiteral("VPN is disconnected"));
        // The button is usable at once: the next press asks again (its failure reaches the
        // debug log as before) and tells the same.
        const auto attempts = [&] {
            // A start the service takes fails later, in the service; the others fail at the call.
            return service.startsWith(u"allowed,") ? rig.service().log().count("start requested")
                                                   : debugLogText().count(QStringLiteral("failed to start "));
        };
        const qsizetype before = attempts();
        QVERIFY(m_driver.click(QStringLiteral("connectButton")));
        QTRY_VERIFY_WITH_TIMEOUT(attempts() > before, 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(failureShown().startsWith(shown), qPrintable(failureShown()), 15000);
        QVERIFY(
            m_driver.snapshot(QStringLiteral("vpn-failure-") + QString(QTest::currentDataTag()).replace(u' ', u'-')));
        rig.removeService();
        // The next case begins once the program has seen this service go.
        QTRY_VERIFY(!home()->tunnel()->serviceAvailable());
    }
};

QTEST_MAIN(TestVpnPageFailures)
#include "tst_vpn_page_failures.moc"
