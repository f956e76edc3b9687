// The key editor's Save and the stored key list, against the real preference store (with a
// real Secret Service, so the sealed list really goes through the keystore).
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "encrypt_edit_key_logic.h"
#include "messages.h"
#include "notice_recorder.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "store_test_support.h"

// The slots run in the order they are declared and share one preference store, so entries pile up
// from test to test. The last test depends on this: it looks for keys that earlier ones saved.
// Keep the order when adding or moving tests.
class TestChatKeys : public QObject
{
    Q_OBJECT

    NoticeRecorder m_notices;

    static QStringList stored() { return PreferenceStore::instance()->readList(PrefKey::aesKeyList); }

    // Saves through a fresh editor; true when it stored an entry.
    static bool saveWith(EncryptEditKeyLogic &editor)
    {
        const qsizetype before = stored().size();
        // The spy must exist before save() is called, or a signal sent during the call would be
        // missed.
        QSignalSpy saved(&editor, &EncryptEditKeyLogic::saved);
        editor.save();
        // wait() only notices a new signal, so one that has already arrived is checked for first.
        // Otherwise an immediate save would wait out the 5 seconds and count as failed.
        if (saved.isEmpty() && !saved.wait(5000))
            return false;
        // The signal alone is not enough: the list must also have grown by exactly one entry.
        return stored().size() == before + 1;
    }

private slots:
    void initTestCase()
    {
        NoticeQueue::instance()->setDurations(1, 1);
        openAndWait(*PreferenceStore::instance());
        // A failure here in initTestCase keeps the other tests from running, so none of them
        // reports on a store that cannot keep the keys.
        QVERIFY(PreferenceStore::instance()->credentialsPersist());
    }

    void theEntryTextIsCompactWithTheRemarkFirst_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("text");  // UTF-8, byte for byte
        // 16 characters, the length a new editor starts with, so these rows need no other choice
        // of length.
        const QString key = QStringLiteral("0123456789abcdef");
        QTest::newRow("empty remark") << QString() << key
                                      << QByteArray("{\"remark\":\"\",\"key\":\"0123456789abcdef\"}");
        QTest::newRow("plain") << QStringLiteral("Alice") << key
                               << QByteArray("{\"remark\":\"Alice\",\"key\":\"0123456789abcdef\"}");
        QTest::newRow("Chinese, as it is") << QStringLiteral("老王的钥匙") << key
                                           << QByteArray("{\"remark\":\"老王的钥匙\",\"key\":\"0123456789abcdef\"}");
        QTest::newRow("a quote") << QStringLiteral("say \"hi\"") << key
                                 << QByteArray("{\"remark\":\"say \\\"hi\\\"\",\"key\":\"0123456789abcdef\"}");
        // The remark is a, one backslash, b. The stored text holds two backslashes, which the C++
        // literal doubles again to four.
        QTest::newRow("a backslash") << QStringLiteral("a\\b") << key
                                     << QByteArray("{\"remark\":\"a\\\\b\",\"key\":\"0123456789abcdef\"}");
        // Tab and newline get their short escapes, while U+0001 and U+001F become four lowercase
        // hex digits.
        QTest::newRow("control characters")
            << QStringLiteral("t\tn\nu\x01\x1f") << key
            << QByteArray("{\"remark\":\"t\\tn\\nu\\u0001\\u001f\",\"key\":\"0123456789abcdef\"}");
        QTest::newRow("an emoji, as it is")
            << QStringLiteral("🔑 chat") << key << QByteArray("{\"remark\":\"🔑 chat\",\"key\":\"0123456789abcdef\"}");
        // JSON requires escapes only below U+0020, besides the quote and the backslash, so DEL
        // stays a raw byte.
        QTest::newRow("slash and DEL unescaped")
            << QStringLiteral("a/b\x7f") << key << QByteArray("{\"remark\":\"a/b\x7f\",\"key\":\"0123456789abcdef\"}");
        // The only row whose key differs from the starting length, so it also takes the path
        // through chooseLength.
        QTest::newRow("a 32-byte key") << QStringLiteral("x") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")
                                       << QByteArray("{\"remark\":\"x\",\"key\":\"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\"}");
    }

    void theEntryTextIsCompactWithTheRemarkFirst()
    {
        QFETCH(QString, remark);
        QFETCH(QString, key);
        QFETCH(QByteArray, text);
        EncryptEditKeyLogic editor;
        // This has to come before setKeyText, because choosing a length empties the key.
        if (key.size() != editor.keyLength())
            editor.chooseLength(int(key.size()));
        editor.setRemarkText(remark);
        editor.setKeyText(key);
        QVERIFY(saveWith(editor));
        // Compares bytes, so member order, spacing and the form of each escape all count.
        QCOMPARE(stored().last().toUtf8(), text);
        // And a JSON reader gets both members back.
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        QCOMPARE(object.value("remark").toString(), remark);
        QCOMPARE(object.value("key").toString(), key);
    }

    void entriesAreAppendedInOrderAndMayRepeat()
    {
        // Earlier tests have left entries behind, so the check is made against this snapshot and
        // not an empty list.
        const QStringList before = stored();
        for (int time = 0; time < 2; ++time) {
            EncryptEditKeyLogic editor;
            editor.setRemarkText(QStringLiteral("twice"));
            editor.setKeyText(QStringLiteral("twice-the-same-k"));
            QVERIFY(saveWith(editor));
        }
        const QString entry = QStringLiteral("{\"remark\":\"twice\",\"key\":\"twice-the-same-k\"}");
        // Both equal entries must be at the end, with the older ones untouched before them:
        // nothing is merged or sorted.
        QCOMPARE(stored(), before + QStringList({entry, entry}));
    }

    void saveRefusesAKeyTheCipherCannotUse_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("15 characters, 16 chosen") << 16 << QString(15, u'k') << false;
        QTest::newRow("16 characters, 16 chosen") << 16 << QString(16, u'k') << true;
        QTest::newRow("16 characters, 24 chosen") << 24 << QString(16, u'k') << false;
        QTest::newRow("empty") << 16 << QString() << false;
        // The character count fits, but the Chinese character takes 3 bytes in UTF-8: 3 + 15 = 18,
        // not 16.
        QTest::newRow("16 characters, one Chinese: 18 bytes")
            << 16 << QStringLiteral("钥") + QString(15, u'k') << false;
        // The accented letter takes 2 bytes, so 2 + 23 = 25 where 24 are needed.
        QTest::newRow("24 characters, an accent: 25 bytes") << 24 << QStringLiteral("é") + QString(23, u'k') << false;
        // The reverse case: 8 x 3 = 24 bytes match the chosen length, but 8 characters do not. A
        // key passes only when both counts fit.
        QTest::newRow("8 Chinese characters: 24 bytes, 8 characters")
            << 24 << QStringLiteral("一二三四五六七八") << false;
        QTest::newRow("32 characters, 32 chosen") << 32 << QString(32, u'k') << true;
    }

    void saveRefusesAKeyTheCipherCannotUse()
    {
        QFETCH(int, length);
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        const QStringList before = stored();
        // The recorder is shared by all rows, so a notice from an earlier row would spoil the
        // comparisons below.
        m_notices.shown.clear();
        EncryptEditKeyLogic editor;
        editor.chooseLength(length);
        editor.setRemarkText(QStringLiteral("checked"));
        editor.setKeyText(key);
        QSignalSpy saved(&editor, &EncryptEditKeyLogic::saved);
        editor.save();
        if (accepted) {
            QTRY_COMPARE(saved.count(), 1);
            QCOMPARE(stored().size(), before.size() + 1);
            QVERIFY(m_notices.shown.isEmpty());
        } else {
            // Waiting for the notice first gives the refusal time to happen, so the checks that
            // nothing was saved do not run too early. The expected text goes through translated()
            // and so follows the language in use.
            QTRY_COMPARE(m_notices.shown, QStringList{translated(QStringLiteral("input_correct_key"))});
            QCOMPARE(saved.count(), 0);
            QCOMPARE(stored(), before);
            QCOMPARE(editor.keyText(), key);  // the fields stay as they were
            QCOMPARE(editor.remarkText(), QStringLiteral("checked"));
        }
    }

    void aGeneratedKeyIsAlwaysAccepted()
    {
        // The lengths come from the editor itself, so a newly offered length is tested without a
        // change here.
        for (const QVariant &length : EncryptEditKeyLogic().keyLengths()) {
            // The keys are random, so several are tried for each length.
            for (int attempt = 0; attempt < 5; ++attempt) {
                EncryptEditKeyLogic editor;
                editor.chooseLength(length.toInt());
                editor.randomKey();
                QCOMPARE(editor.keyText().size(), length.toInt());
                QVERIFY(saveWith(editor));
                // Reads the key back through a JSON parser, so the comparison holds even if a
                // character had to be escaped.
                QCOMPARE(QJsonDocument::fromJson(stored().last().toUtf8()).object().value("key").toString(),
                         editor.keyText());
            }
        }
    }

    void choosingALengthEmptiesTheKey()
    {
        EncryptEditKeyLogic editor;
        QCOMPARE(editor.keyLength(), 16);
        editor.setKeyText(QStringLiteral("0123456789abcdef"));
        // The 16-character key set above would not fit the new length, so the field must be empty
        // afterwards.
        editor.chooseLength(24);
        QCOMPARE(editor.keyLength(), 24);
        QCOMPARE(editor.keyText(), QString());
        editor.randomKey();
        QCOMPARE(editor.keyText().size(), 24);
    }

    void theListOutlivesTheStoreAndIsNeverInTheClear()
    {
        const QStringList entries = stored();
        // Relies on the entries saved by the tests above, so this test fails when run alone on an
        // empty store.
        QVERIFY(entries.size() > 3);
        // Without this wait the files could be read before the latest list has reached the disk.
        PreferenceStore::instance()->waitForWrites();
        // Takes in the whole folder, so a key left in a neighbouring file would be found too.
        const QByteArray onDisk = allBytesUnder(QFileInfo(PreferenceStore::defaultFilePath()).absolutePath());
        // With no bytes at all, the two checks below would pass without proving anything.
        QVERIFY(!onDisk.isEmpty());
        QVERIFY(!onDisk.contains("twice-the-same-k"));
        QVERIFY(!onDisk.contains("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"));

        // A second store on the same file stands in for a restart: it has to load the entries
        // itself and cannot lean on the list held by the first instance.
        PreferenceStore restarted(PreferenceStore::defaultFilePath());
        openAndWait(restarted);
        QCOMPARE(restarted.readList(PrefKey::aesKeyList), entries);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestChatKeys)
#include "tst_chat_keys.moc"
