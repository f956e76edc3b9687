/*
 * Exercises PreferenceStore through one preferences.json path in a temporary directory that all
 * tests share. Where persistence matters, a first store writes, waits for its writes and is
 * destroyed, and then a second one opens the same path and is read. Other tests plant a broken
 * file before opening, or search the raw bytes on disk for credentials. A file the store sets
 * aside stays in the shared directory, so the tests that cause one delete it themselves.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "storage/preference_keys.h"
#include "store_test_support.h"

// Runs against a real Secret Service: the test harness starts one for this test.
class TestPreferenceStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString path() const { return m_folder.filePath(QStringLiteral("preferences.json")); }

private slots:
    // Qt Test calls this before each test function. It removes only preferences.json, not the
    // copies set aside next to it.
    void init() { QFile::remove(path()); }

    void firstRunReadsDefaults()
    {
        PreferenceStore store(path());
        openAndWait(store);
        // This needs a working keystore; the later checks that a token survives reopening rest on
        // the same condition.
        QVERIFY(store.credentialsPersist());
        for (const QString &key :
             {PrefKey::token, PrefKey::username, PrefKey::currentNode, PrefKey::configKey, PrefKey::notificationKey,
              PrefKey::websiteKey, PrefKey::emailUsername, PrefKey::emailSuffix})
            QCOMPARE(store.readText(key), QString());
        QCOMPARE(store.readList(PrefKey::serverList), QStringList());
        QCOMPARE(store.readList(PrefKey::aesKeyList), QStringList());
    }

    void writesAreReadBackAtOnceAndAfterARestart()
    {
        const QStringList servers{"192.0.2.1:51820", "192.0.2.2:51820"};
        // The entry is itself JSON text, so the round trip also shows that quotes inside a value
        // come back unchanged.
        const QStringList keys{R"({"remark":"a","key":"0123456789abcdef"})"};
        {
            PreferenceStore store(path());
            openAndWait(store);
            auto written = store.writeText(PrefKey::token, QStringLiteral("tok-123"));
            QCOMPARE(store.readText(PrefKey::token), QStringLiteral("tok-123"));  // before it is on disk
            store.writeText(PrefKey::username, QStringLiteral("alice"));
            store.writeText(PrefKey::configKey, QStringLiteral("[Interface]\nPrivateKey = abc\nEndpoint = x"));
            store.writeList(PrefKey::serverList, servers);
            store.writeList(PrefKey::aesKeyList, keys);
            // This future belongs to the token write alone. The other four writes are covered by
            // waitForWrites, which has to come before the scope ends and the path is opened again.
            written.waitForFinished();
            QVERIFY(written.result());
            store.waitForWrites();
        }
        PreferenceStore reopened(path());
        openAndWait(reopened);
        QCOMPARE(reopened.readText(PrefKey::token), QStringLiteral("tok-123"));
        QCOMPARE(reopened.readText(PrefKey::username), QStringLiteral("alice"));
        QCOMPARE(reopened.readText(PrefKey::configKey), QStringLiteral("[Interface]\nPrivateKey = abc\nEndpoint = x"));
        QCOMPARE(reopened.readList(PrefKey::serverList), servers);
        QCOMPARE(reopened.readList(PrefKey::aesKeyList), keys);
    }

    void removeLeavesTheKeyAbsentNowAndLater()
    {
        {
            PreferenceStore store(path());
            openAndWait(store);
            store.writeText(PrefKey::token, QStringLiteral("tok"));
            store.writeText(PrefKey::username, QStringLiteral("bob"));
            // The removal follows the write with no wait between them, so the token's write may
            // still be pending. What ends up on disk must reflect the later call, while the
            // username written in between stays.
            store.remove(PrefKey::token);
            QCOMPARE(store.readText(PrefKey::token), QString());
            store.waitForWrites();
        }
        PreferenceStore reopened(path());
        openAndWait(reopened);
        QCOMPARE(reopened.readText(PrefKey::token), QString());
        QCOMPARE(reopened.readText(PrefKey::username), QStringLiteral("bob"));
    }

    void aListReadIsACopy()
    {
        PreferenceStore store(path());
        openAndWait(store);
        store.writeList(PrefKey::serverList, {QStringLiteral("a")});
        QStringList copy = store.readList(PrefKey::serverList);
        // Appending and assigning detach this list from any data it shares with the store, so the
        // store must still answer with the single entry "a".
        copy << QStringLiteral("b");
        copy[0] = QStringLiteral("changed");
        QCOMPARE(store.readList(PrefKey::serverList), QStringList{"a"});
    }

    void concurrentOpenersShareOneOpening()
    {
        PreferenceStore store(path());
        // The spy has to exist before the first open, because a QCoro task starts running as soon
        // as it is called.
        QSignalSpy opened(&store, &PreferenceStore::opened);
        auto first = store.open();
        auto second = store.open();
        // Both openings are requested before either is waited for, and the second is awaited
        // first, so a later caller must complete without anyone awaiting the earlier task.
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(std::move(first));
        QVERIFY(store.isOpen());
        QCOMPARE(opened.count(), 1);
    }

    void credentialsNeverReachTheDiskInTheClear()
    {
        const QString token = QStringLiteral("secret-token-8f3a2c");
        const QString privateKey = QStringLiteral("cGrsxB5pnPIqcrT8CG2qMTocbTQao9RhEJu8");
        const QString chatKey = QStringLiteral("chat-key-5d1e9b7a");
        {
            PreferenceStore store(path());
            openAndWait(store);
            store.writeText(PrefKey::token, token);
            store.writeText(PrefKey::configKey, QStringLiteral("[Interface]\nPrivateKey = ") + privateKey);
            // The key is wrapped in JSON here, and the private key above in configuration text, so
            // the scan below looks for the bare secret instead of the whole stored value.
            store.writeList(PrefKey::aesKeyList, {QStringLiteral(R"({"remark":"r","key":")") + chatKey + "\"}"});
            store.writeText(PrefKey::username, QStringLiteral("visible-name"));
            store.waitForWrites();
        }
        // Read once the writes are done and the store is gone. The home and data folders are
        // included so that a copy written outside the store's own folder is found too.
        const QByteArray onDisk = allBytesUnder(m_folder.path())
            + allBytesUnder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            + allBytesUnder(QDir::homePath());
        QVERIFY(onDisk.contains("visible-name"));  // the scan does see the store
        for (const QString &secret : {token, privateKey, chatKey}) {
            QVERIFY2(!onDisk.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!onDisk.contains(secret.toUtf8().toBase64()), qPrintable(secret));
        }
    }

    void anUnreadableFileIsKeptAsideAndDefaultsUsed()
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ this is not a store");
        file.close();

        PreferenceStore store(path());
        openAndWait(store);
        QCOMPARE(store.readText(PrefKey::username), QString());
        // The suffix varies, hence the pattern. Expecting exactly one match works only while every
        // test that causes such a file removes it again, as the end of this one does.
        const QStringList aside = QDir(m_folder.path()).entryList({QStringLiteral("preferences.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(m_folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{ this is not a store"));
        QFile::remove(kept.fileName());
    }

    void aSealedValueFromAnotherKeyIsKeptAside()
    {
        // A store whose credentials were sealed under a key this user's keystore does not hold.
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Unlike the previous test's file, this one is well-formed JSON with a readable username,
        // so the sealed token is what sets it apart.
        file.write(
            R"({"format":1,"values":{"username":"x"},"sealed":{"token":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}})");
        file.close();

        PreferenceStore store(path());
        openAndWait(store);
        QCOMPARE(store.readText(PrefKey::token), QString());
        // The username was "x" in plain text, yet it reads as empty: one credential that can't be
        // unsealed sets the whole file aside, not just that entry.
        QCOMPARE(store.readText(PrefKey::username), QString());
        const QStringList aside = QDir(m_folder.path()).entryList({QStringLiteral("preferences.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QFile::remove(m_folder.filePath(aside.first()));
    }
};

QTEST_GUILESS_MAIN(TestPreferenceStore)
#include "tst_preference_store.moc"
