/*
 * Points the session bus at a socket that does not exist, then checks that the store still opens,
 * reports the missing keystore once and serves credentials from memory. Reopening the path shows
 * which values reached the disk.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "storage/preference_keys.h"
#include "store_test_support.h"

// No session bus, so no keystore: credentials live for the run only and never reach disk.
class TestStoreWithoutKeystore : public QObject
{
    Q_OBJECT

private slots:
    void credentialsAreKeptInMemoryOnly()
    {
        // Set before the store opens, since the address is read when the session bus is first
        // connected.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("preferences.json"));
        {
            PreferenceStore store(path);
            QSignalSpy unavailable(&store, &PreferenceStore::keystoreUnavailable);
            openAndWait(store);
            QCOMPARE(unavailable.count(), 1);
            QVERIFY(!store.credentialsPersist());

            store.writeText(PrefKey::token, QStringLiteral("memory-only-token-41"));
            store.writeText(PrefKey::username, QStringLiteral("carol"));
            QCOMPARE(store.readText(PrefKey::token), QStringLiteral("memory-only-token-41"));
            store.waitForWrites();
            QCOMPARE(unavailable.count(), 1);  // told once, not per write
        }
        QVERIFY(!allBytesUnder(folder.path()).contains("memory-only-token-41"));

        PreferenceStore reopened(path);
        openAndWait(reopened);
        QCOMPARE(reopened.readText(PrefKey::username), QStringLiteral("carol"));
        // The username read just before proves the file was loaded, so the empty token means it
        // was not saved.
        QCOMPARE(reopened.readText(PrefKey::token), QString());
    }
};

QTEST_GUILESS_MAIN(TestStoreWithoutKeystore)
#include "tst_store_without_keystore.moc"
