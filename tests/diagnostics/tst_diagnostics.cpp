// The diagnostics report, exported as a user does (the command line, and the settings page's
// "Export diagnostics" with its preview), with every kind of secret and personal datum
// planted in the store, the program's log and the tunnel service's answer: none of them is
// anywhere in the archive's bytes or on the page, and what support needs is still there.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include "app_engine.h"
#include "app_locale.h"
#include "base/app_settings.h"
#include "base/debug_log.h"
#include "fake_tunnel_service.h"
#include "notice_recorder.h"
#include "program_window.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "tunnel_protocol.h"
#include "window_driver.h"

// Feeds one table of planted values into the settings store, the log and a scripted tunnel
// service, then searches what comes out for those same values. The set-up runs once and both tests
// rely on it. The first starts the real program as a separate process, which asks the scripted
// service in this one, and checks the raw archive. The second drives the program's window inside
// the test process, checks the preview, saves it through the file dialog and compares the file
// with what was shown.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace TunnelProtocol;

namespace {
// Every kind the report must never hold, as planted.
const QList<std::pair<const char *, QString>> secrets{
    {"session token", QStringLiteral("tok_5f1e9a0c77d2b3e4")},
    {"user name", QStringLiteral("jane_doe_42")},
    {"mailbox e-mail", QStringLiteral("jd7731@velmora.test")},
    {"e-mail in the service's log", QStringLiteral("jane.doe@example.org")},
    {"password", QStringLiteral("correct-horse-battery")},
    {"verification code", QStringLiteral("583021")},
    {"chat key", QStringLiteral("chat-key-Yt6Rp0aa")},
    {"provider private key", QStringLiteral("aGVsbG8taGVsbG8taGVsbG8taGVsbG8taGVsbG8tYWI=")},
    {"own server private key", QStringLiteral("b3duLWtleS1vd24ta2V5LW93bi1rZXktb3duLWtleTE=")},
    {"preshared key", QStringLiteral("cHNrLXBzay1wc2stcHNrLXBzay1wc2stcHNrLXBzazI=")},
    {"own server host", QStringLiteral("vpn.janes-house.example")},
    {"public IPv4", QStringLiteral("198.51.100.77")},
    {"server's public IPv4", QStringLiteral("203.0.113.50")},
    {"public IPv6", QStringLiteral("2a00:1450:4001:82b::200e")},
    {"home folder", QDir::homePath()},
};

// The kind must match the table letter for letter, since qstrcmp compares the characters. An
// unknown kind gives an empty string, which would plant nothing.
QString secret(const char *kind)
{
    for (const auto &[name, value] : secrets) {
        if (qstrcmp(name, kind) == 0)
            return value;
    }
    return {};
}

// What support needs, which must survive: the stage, the firewall's counters, the routes.
const QStringList kept{QStringLiteral("\"stage\": \"connected\""),
                       QStringLiteral("counter packets 12 bytes 3456 reject"),
                       QStringLiteral("0.0.0.0/0 dev vm1n1 table 51820"),
                       QStringLiteral("Tunnel service: answered"),
                       QStringLiteral("[address 1]"),
                       QStringLiteral("Data plane: kernel WireGuard"),
                       QStringLiteral("Leak found: some traffic goes around the VPN.")};

// Gives the first part that is absent, or an empty string when all are there, so the result serves
// as both the check and the failure message. The last entry of the list, [address 1], demands that
// an address was replaced by a numbered placeholder and not just dropped.
QString missingKept(const QString &text)
{
    for (const QString &part : kept) {
        if (!text.contains(part))
            return part;
    }
    return {};
}

// Returns the kind and not the value, so a failing check names what leaked. The search is for the
// exact UTF-8 bytes: a value that was split, re-encoded or changed in case would not match.
QString secretFound(const QByteArray &bytes)
{
    for (const auto &[kind, value] : secrets) {
        if (bytes.contains(value.toUtf8()))
            return QString::fromLatin1(kind);
    }
    return {};
}
}  // namespace

class TestDiagnostics : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    // Holds the command line's report and is deleted with the test object. The page's test does
    // not use it: that file goes to the path the save dialog suggests.
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        setApplicationIdentity();  // the program's store and log, not ones named after the test
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_service.socketPath());
        AppSettings::instance().set(AppSettings::Key::TunnelServiceUid, QString::number(::getuid()));
        qputenv("VELMORA_TUNNEL_SOCKET", m_service.socketPath().toUtf8());
        qputenv("VELMORA_TUNNEL_SERVICE_UID", QByteArray::number(::getuid()));
        m_service.sendStage(QStringLiteral("connected"));
        m_service.diagnostics = {
            {Diagnostics::stage, QStringLiteral("connected")},
            {Diagnostics::dataPlane, QStringLiteral("kernel WireGuard")},
            {Diagnostics::figures, QJsonObject{{Status::rxBytes, 1234}}},
            {Diagnostics::firewall,
             QStringLiteral("table inet velmora {\n\tchain output {\n\t\tip daddr %1 udp dport 51820 accept\n"
                            "\t\tcounter packets 12 bytes 3456 reject\n\t}\n}\n")
                 .arg(secret("server's public IPv4"))},
            {Diagnostics::routes, QStringLiteral("0.0.0.0/0 dev vm1n1 table 51820")},
            {Diagnostics::rules, QStringLiteral("32764:\tfrom all lookup main suppress_prefixlength 0")},
            {Diagnostics::dns, QJsonObject{{Diagnostics::dnsManager, QStringLiteral("resolv.conf")}}},
            {Diagnostics::log,
             QJsonArray{QStringLiteral("start requested for server %1:51820#1").arg(secret("server's public IPv4")),
                        QStringLiteral("PresharedKey = ") + secret("preshared key"),
                        QStringLiteral("resolver answered for ") + secret("e-mail in the service's log"),
                        QStringLiteral("peer at [%1]:51820").arg(secret("public IPv6"))}},
        };

        // The last leak check, as "Check for leaks" keeps it: it names the address websites saw.
        const QString leakCheck = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/leak-check.txt");
        QVERIFY(QDir().mkpath(QFileInfo(leakCheck).path()));
        QFile kept(leakCheck);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write(QStringLiteral("Leak check of 2027-01-05T05:00:00Z\nLeak found: some traffic goes around the VPN.\n"
                                  "Websites see your own address (%1), not the VPN's.\n")
                       .arg(secret("public IPv4"))
                       .toUtf8());
        kept.close();

        auto *store = PreferenceStore::instance();
        QCoro::waitFor(store->open());
        store->writeText(PrefKey::token, secret("session token"));
        store->writeText(PrefKey::username, secret("user name"));
        store->writeText(PrefKey::emailUsername, secret("mailbox e-mail").section(u'@', 0, 0));
        store->writeText(PrefKey::emailSuffix, secret("mailbox e-mail").section(u'@', 1));
        store->writeList(PrefKey::aesKeyList, {secret("chat key")});
        store->writeText(PrefKey::currentNode, secret("server's public IPv4") + QStringLiteral(":51820#1"));
        store->writeText(PrefKey::configKey,
                         QStringLiteral("[Interface]\nPrivateKey = %1\n").arg(secret("provider private key")));
        const QJsonObject own{{QStringLiteral("id"), QStringLiteral("a1")},
                              {QStringLiteral("name"), QStringLiteral("Home")},
                              {QStringLiteral("config"),
                               QStringLiteral("[Interface]\nPrivateKey = %1\n[Peer]\nEndpoint = %2:51820\n")
                                   .arg(secret("own server private key"), secret("own server host"))}};
        store->writeList(PrefKey::ownServers, {QString::fromUtf8(QJsonDocument(own).toJson(QJsonDocument::Compact))});
        store->waitForWrites();
        // What a careless line of a log could hold.
        debugLog(QStringLiteral("sign-in body {\"username\":\"%1\",\"password\":\"%2\"}")
                     .arg(secret("user name"), secret("password")));
        debugLog(QStringLiteral("verify {\"email\":\"%1\",\"code\":\"%2\"}")
                     .arg(secret("mailbox e-mail"), secret("verification code")));
        debugLog(QStringLiteral("session %1 restored; chat key %2").arg(secret("session token"), secret("chat key")));
        debugLog(QStringLiteral("PrivateKey = %1").arg(secret("provider private key")));
        debugLog(
            QStringLiteral("endpoint %1 now resolves to %2").arg(secret("own server host"), secret("public IPv4")));
        debugLog(QStringLiteral("could not read %1/.config/x.conf").arg(secret("home folder")));
    }

    void theCommandLineWritesARedactedArchive()
    {
        const QString path = m_folder.filePath(QStringLiteral("report.tar"));
        QProcess program;
        program.start(QStringLiteral(VELMORA_PROGRAM_PATH), {QStringLiteral("diagnostics"), path});
        // The scripted service answers on this event loop.
        QVERIFY(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(program.readAllStandardOutput().contains("diagnostics written to"), "no word of it");
        QFile archive(path);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        QCOMPARE(archive.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        const QByteArray bytes = archive.readAll();
        QVERIFY2(secretFound(bytes).isEmpty(), qPrintable(secretFound(bytes)));
        QVERIFY2(missingKept(QString::fromUtf8(bytes)).isEmpty(), qPrintable(missingKept(QString::fromUtf8(bytes))));

        // Any system's tar reads it.
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-tf"), path});
        QVERIFY(tar.waitForFinished());
        QCOMPARE(tar.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(tar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{"summary.txt", "settings.txt", "service.txt", "program.log", "leak-check.txt"}));
        tar.start(QStringLiteral("tar"), {QStringLiteral("-xOf"), path, QStringLiteral("summary.txt")});
        QVERIFY(tar.waitForFinished());
        QVERIFY(tar.readAllStandardOutput().contains("Velmora VPN diagnostics"));
    }

    // The page shows the report before anything is written, then saves it where asked.
    void thePageShowsItBeforeSaving()
    {
        AppLocale::instance()->install();
        QQmlApplicationEngine engine;
        WindowDriver driver;
        QQuickWindow *window = startProgramWindow(engine, driver);
        QVERIFY(window);
        home()->switchTab(2);
        // This test's window fetches nothing, and says so once; the pictures wait for it to go.
        QTRY_VERIFY_WITH_TIMEOUT(!NoticeQueue::instance()->isOnScreen(), 15000);
        QVERIFY(driver.scrollIntoView(driver.shown(QStringLiteral("exportDiagnosticsRow"))));
        QVERIFY(driver.snapshot(QStringLiteral("settings-diagnostics")));
        QVERIFY(driver.click(QStringLiteral("exportDiagnosticsRow")));
        // Just the first 24 characters are compared, so the rest of the sentence can be reworded
        // without breaking the test.
        QTRY_COMPARE_WITH_TIMEOUT(driver.textOf(QStringLiteral("diagnosticsIntro")).left(24),
                                  QStringLiteral("This is everything the r"), 15000);
        QVERIFY(driver.snapshot(QStringLiteral("diagnostics")));
        const QString preview = driver.textOf(QStringLiteral("diagnosticsPreview"));
        QVERIFY2(secretFound(preview.toUtf8()).isEmpty(), qPrintable(secretFound(preview.toUtf8())));
        QVERIFY2(missingKept(preview).isEmpty(), qPrintable(missingKept(preview)));

        // Created before the save, so the first notice it records is the one about the saved file.
        // Until then value(0) is an empty string and the check below keeps retrying.
        NoticeRecorder notices;
        QObject *dialog = window->findChild<QObject *>(QStringLiteral("diagnosticsSaveDialog"));
        QVERIFY(dialog);
        QVERIFY(driver.click(QStringLiteral("saveDiagnosticsButton")));
        QTRY_VERIFY(dialog->property("visible").toBool());
        // The dialog offers the suggested name; the user takes it.
        const QString path = dialog->property("selectedFile").toUrl().toLocalFile();
        QVERIFY2(path.endsWith(QStringLiteral(".tar")) && path.contains(QStringLiteral("velmora-diagnostics-")),
                 qPrintable(path));
        // Accepting is called on the dialog itself, so the test does not depend on how its buttons
        // look. The path was read beforehand and is what the notice must repeat.
        QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
        QTRY_COMPARE(notices.shown.value(0), QStringLiteral("Diagnostics saved to ") + path);
        QFile archive(path);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        const QByteArray bytes = archive.readAll();
        QVERIFY(secretFound(bytes).isEmpty());
        // What was shown is what was written.
        const QString shownService = preview.section(QStringLiteral("== service.txt ==\n"), 1).left(300);
        // Takes up to 300 characters after the service.txt heading of the preview and expects them
        // unchanged in the file. Any placeholder in that stretch must therefore carry the same
        // number in both.
        QVERIFY2(bytes.contains(shownService.toUtf8()), qPrintable(shownService));
    }
};

// The second test opens a window, so this needs a GUI application, unlike a guiless test main.
QTEST_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
