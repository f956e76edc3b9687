// The encrypted chat as a user meets it, in the program's own window: the key list, the
// key editor (with its length picker and delete dialog), the chat page and the result
// page, with real clicks, real keys and the real clipboard; and ciphertexts exchanged with
// the operators' tool.
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app_locale.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "encrypt_key_list_logic.h"
#include "fake_tunnel_service.h"
#include "messages.h"
#include "notice_recorder.h"
#include "page_stack.h"
#include "program_window.h"
#include "quick_items.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "theme.h"
#include "window_driver.h"

// Drives the real window of the program through one long session in which the cases share the
// window, the page stack, the preference store and the clipboard. Qt Test runs them in the order
// they are declared, and the early ones build on each other: the first stores the key whose row is
// opened later, the second leaves the editor open for the next two. From the not-ciphertext case
// on, each starts with openChat and no longer depends on where the one before stopped. Input goes
// in as clicks and keys; results are read back from item properties, recorded notices, the
// clipboard and the stored list.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

// Runs velmora-config with the key and the input; its standard output.
QByteArray runTool(const QString &command, const QString &key, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral(VELMORA_CONFIG_PATH), {command, QStringLiteral("--key"), key});
    process.write(input);
    // Ends the tool's standard input once the buffered bytes are written. A tool that reads to the
    // end of its input would otherwise wait until the timeout.
    process.closeWriteChannel();
    // The exit code means something only after a normal exit, so the status is checked first. The
    // function returns a value, which rules out QVERIFY here; qFatal ends the whole run instead of
    // one case.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("velmora-config %s failed", qPrintable(command));
    // Returned byte for byte, with any line end the tool prints. The caller that puts a ciphertext
    // on the clipboard trims it; the one that compares a decrypted message does not.
    return process.readAllStandardOutput();
}

}  // namespace

class TestChatPages : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    // Declared after the service and so destroyed before it: the service outlives the engine.
    QQmlApplicationEngine m_engine;
    // Null until initTestCase has loaded the window; the driver has no window to work on before
    // that either.
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;
    NoticeRecorder m_notices;

    // Looked up by name on each call, since pages and dialogs come and go. The result can be null
    // while an item does not exist, so cases wait with QTRY_VERIFY before they use it.
    QQuickItem *item(const QString &name) { return m_driver.item(name); }
    static QString top() { return PageStack::instance()->top(); }
    static QStringList stored() { return PreferenceStore::instance()->readList(PrefKey::aesKeyList); }
    // The item must exist, as it is used without a null check. An item without a text property
    // reads as an empty string, so a comparison with an empty text alone does not prove that the
    // property is there.
    QString textOf(const QString &name) { return item(name)->property("text").toString(); }

    // The chat page with the key, on top of the home page.
    void openChat(const QString &key)
    {
        // Going home first makes the push open a new chat page, with none of the input a previous
        // case left. A failed check returns from this helper only: the case is marked as failed,
        // but its next lines still run.
        QVERIFY(m_driver.backTo(QStringLiteral("HomePage")));
        QVERIFY(PageStack::instance()->push(QStringLiteral("EncryptPage"), key));
        QTRY_VERIFY(item(QStringLiteral("chatInput")));
        // The page takes its key once it is on screen.
        QObject *chat = ControllerRegistry::instance()->find(QStringLiteral("EncryptLogic"));
        QVERIFY(chat);
        QTRY_COMPARE(chat->property("aesKey").toString(), key);
    }
    QString resultShown()
    {
        // The QTRY macros leave the enclosing function with a plain return, which does not compile
        // in one that returns a string; inside a lambda they can be used. After a failure the
        // lines below still run, and the string returned may be empty.
        [&] { QTRY_COMPARE(top(), QStringLiteral("EncryptResultPage")); }();
        QString shown;
        [&] {
            // The text is captured in the same try that finds it filled, so what is returned is
            // exactly what was checked.
            QTRY_VERIFY(item(QStringLiteral("resultText"))
                        && !(shown = textOf(QStringLiteral("resultText"))).isEmpty());
        }();
        return shown;
    }

private slots:
    void initTestCase()
    {
        // Both settings are made before the window is loaded, so that loading already finds them.
        // The cases compare English texts, and the fake service's socket takes the place of the
        // configured one.
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_service.socketPath());
        AppLocale::instance()->install();
        NoticeQueue::instance()->setDurations(1, 50);
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        // The store opens asynchronously; the key list must not be read before that. A failure in
        // this function makes Qt Test skip all the cases.
        QTRY_VERIFY(PreferenceStore::instance()->isOpen());
        QVERIFY(PreferenceStore::instance()->credentialsPersist());
    }

    void theListStartsEmptyAndTheEditorAddsAKey()
    {
        QVERIFY(PageStack::instance()->push(QStringLiteral("EncryptKeyListPage")));
        QTRY_VERIFY(item(QStringLiteral("keyList")));
        // Needs a store without keys: an entry left from an earlier run fails here. The key saved
        // below is the only one this run stores, and later cases find it as row 0.
        QCOMPARE(item(QStringLiteral("keyList"))->property("count").toInt(), 0);
        // An empty list says what to do next.
        QCOMPARE(textOf(QStringLiteral("keyListEmpty")),
                 QStringLiteral("No keys yet. Add one with the key button above."));

        QVERIFY(m_driver.click(QStringLiteral("createKeyButton")));
        QTRY_COMPARE(top(), QStringLiteral("EncryptEditKeyPage"));
        QVERIFY(m_driver.focus(QStringLiteral("remarkField")));
        m_driver.typeKeys(QStringLiteral("Alice 老王"));
        QVERIFY(m_driver.click(QStringLiteral("randomKeyButton")));
        QTRY_COMPARE(textOf(QStringLiteral("keyField")).size(), 16);
        QCOMPARE(textOf(QStringLiteral("keyCounter")), QStringLiteral("16/16"));
        QVERIFY(m_driver.click(QStringLiteral("saveButton")));

        QTRY_COMPARE(top(), QStringLiteral("EncryptKeyListPage"));
        QTRY_COMPARE(item(QStringLiteral("keyList"))->property("count").toInt(), 1);
        QTRY_COMPARE(textOf(QStringLiteral("keyRemark0")), QStringLiteral("Alice 老王"));
        QCOMPARE(stored().size(), 1);
        QVERIFY(!item(QStringLiteral("keyListEmpty"))->isVisible());
    }

    void aLongPressAndSlideChoosesALengthAndEmptiesTheKey()
    {
        QVERIFY(m_driver.click(QStringLiteral("createKeyButton")));
        QTRY_COMPARE(top(), QStringLiteral("EncryptEditKeyPage"));
        QVERIFY(m_driver.focus(QStringLiteral("keyField")));
        m_driver.typeKeys(QStringLiteral("0123456789abcdefXYZ"));
        QCOMPARE(textOf(QStringLiteral("keyField")), QStringLiteral("0123456789abcdef"));  // stops at 16

        QQuickItem *picker = m_driver.shown(QStringLiteral("keyLengthPicker"));
        QVERIFY(picker);
        // A null point is the driver's sign that the picker could not be located, hence the check
        // before pressing.
        const QPoint start = m_driver.atRest(picker);  // pressed where a hand sees it, once still
        QVERIFY2(!start.isNull(), "keyLengthPicker");
        // The picker's height serves as the height of one row of the list. Sliding down by one
        // step from 16 therefore ends on the next length, 24.
        const int step = int(picker->height());
        QTest::mousePress(m_window, Qt::LeftButton, {}, start);
        QTRY_VERIFY(item(QStringLiteral("keyLengthList"))->isVisible());  // the list opens while held
        // Two moves, half a row and then a whole one, so that the list sees a slide and not just a
        // press and a distant release.
        for (const QPoint to : {start + QPoint(0, step / 2), start + QPoint(0, step)}) {
            // A move with the button still held (QTest's mouseMove carries no buttons).
            QMouseEvent move(QEvent::MouseMove, to, m_window->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QGuiApplication::sendEvent(m_window, &move);
        }
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, start + QPoint(0, step));

        QTRY_COMPARE(textOf(QStringLiteral("keyLengthValue")), QStringLiteral("24"));
        // The field held sixteen characters before the slide, so an empty one shows that changing
        // the length cleared it.
        QTRY_COMPARE(textOf(QStringLiteral("keyField")), QString());
        QTRY_VERIFY(!item(QStringLiteral("keyLengthList"))->isVisible());  // and closes
        QVERIFY(m_driver.click(QStringLiteral("randomKeyButton")));
        QTRY_COMPARE(textOf(QStringLiteral("keyField")).size(), 24);
    }

    void aClickOpensTheListForMouseAndKeyboard()
    {
        // Continues in the editor the previous case left open, with length 24 chosen.
        QVERIFY(m_driver.click(QStringLiteral("keyLengthPicker")));
        QVERIFY(m_driver.click(QStringLiteral("keyLengthOption32")));
        QTRY_COMPARE(textOf(QStringLiteral("keyLengthValue")), QStringLiteral("32"));

        QVERIFY(m_driver.click(QStringLiteral("keyLengthPicker")));
        // The keys below are meant for the list, so they wait until it is open. From 32, two steps
        // up pass 24 and reach 16.
        QTRY_VERIFY(item(QStringLiteral("keyLengthList"))->isVisible());
        QTest::keyClick(m_window, Qt::Key_Up);
        QTest::keyClick(m_window, Qt::Key_Up);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(textOf(QStringLiteral("keyLengthValue")), QStringLiteral("16"));
    }

    void deleteAsksAndOkLeavesWithoutStoring()
    {
        // The whole list is kept, not just its size, so that a changed entry would be noticed as
        // well as an added one.
        const QStringList before = stored();
        // The field is compared as a whole after Cancel, so this counts on the length changes of
        // the previous case having emptied it.
        QVERIFY(m_driver.focus(QStringLiteral("keyField")));
        m_driver.typeKeys(QStringLiteral("fedcba9876543210"));
        QVERIFY(m_driver.click(QStringLiteral("deleteKeyButton")));
        QTRY_VERIFY(item(QStringLiteral("deleteCancel")));
        // A confirmation of the warning kind: the warning sign beside the question.
        QVERIFY(m_driver.shown(QStringLiteral("deleteWarningSign")));
        QCOMPARE(m_driver.shown(QStringLiteral("deleteWarningSign"))->property("tint").value<QColor>(),
                 Theme::instance()->warning());
        QVERIFY(m_driver.click(QStringLiteral("deleteCancel")));
        // Either is accepted: a dialog that is destroyed on closing, or one that is only hidden.
        QTRY_VERIFY(!item(QStringLiteral("deleteCancel")) || !item(QStringLiteral("deleteCancel"))->isVisible());
        QCOMPARE(top(), QStringLiteral("EncryptEditKeyPage"));
        QCOMPARE(textOf(QStringLiteral("keyField")), QStringLiteral("fedcba9876543210"));

        QVERIFY(m_driver.click(QStringLiteral("deleteKeyButton")));
        QVERIFY(m_driver.click(QStringLiteral("deleteOk")));
        QTRY_COMPARE(top(), QStringLiteral("EncryptKeyListPage"));
        QCOMPARE(stored(), before);
    }

    void aRowCopiesItsKeyAndOpensTheChatWithIt()
    {
        QTRY_VERIFY(item(QStringLiteral("copyKey0")));
        // The key was made at random, so the expected value can only come from the store, where
        // each entry is a JSON text.
        const QString key = QJsonDocument::fromJson(stored().first().toUtf8()).object().value("key").toString();
        // Clipboard and notices are emptied first, so that nothing left from earlier can satisfy
        // the comparisons.
        QGuiApplication::clipboard()->clear();
        m_notices.shown.clear();
        QVERIFY(m_driver.click(QStringLiteral("copyKey0")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), key);
        QTRY_COMPARE(m_notices.shown, QStringList{QStringLiteral("secret key copy success")});
        // The copy button lies in a row that is itself clickable; its click must not open the chat
        // too.
        QCOMPARE(top(), QStringLiteral("EncryptKeyListPage"));

        QVERIFY(m_driver.click(QStringLiteral("keyRemark0")));  // the row itself
        QTRY_COMPARE(top(), QStringLiteral("EncryptPage"));
        // The same name read once more, this time as a property, the way QML gets at it.
        QTRY_COMPARE(PageStack::instance()->property("top").toString(), QStringLiteral("EncryptPage"));
        QTRY_COMPARE(item(QStringLiteral("chatInput"))->property("text").toString(), QString());
        auto *chat = ControllerRegistry::instance()->find(QStringLiteral("EncryptLogic"));
        QTRY_COMPARE(chat->property("aesKey").toString(), key);
    }

    void encryptCopyBackPasteDecryptGivesTheMessage()
    {
        // Runs on the chat page the previous case opened, with the random key. The moon lies
        // outside the Basic Multilingual Plane: two QChars and four UTF-8 bytes, so a conversion
        // that splits pairs would show.
        const QString message = QStringLiteral("Meet at 8, 老地方 🌙");
        QVERIFY(m_driver.focus(QStringLiteral("chatInput")));
        m_driver.typeKeys(message);
        QVERIFY(m_driver.click(QStringLiteral("encryptButton")));
        const QString cipher = resultShown();
        // Guards the round trip: if encryption did nothing, decrypting would still appear to give
        // the message back.
        QVERIFY(cipher != message);

        m_notices.shown.clear();
        QVERIFY(m_driver.click(QStringLiteral("copyButton")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), cipher);
        QTRY_COMPARE(m_notices.shown, QStringList{QStringLiteral("Copy Success")});
        QVERIFY(m_driver.backTo(QStringLiteral("EncryptPage")));
        QCOMPARE(textOf(QStringLiteral("chatInput")), message);  // as it was

        QVERIFY(m_driver.click(QStringLiteral("pasteButton")));
        QTRY_COMPARE(textOf(QStringLiteral("chatInput")), cipher);
        QVERIFY(m_driver.click(QStringLiteral("decryptButton")));
        QCOMPARE(resultShown(), message);
    }

    void decryptingWhatIsNotCiphertextShowsItUnchanged_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("plain words") << QStringLiteral("hello there");
        // Four Base64 characters without padding stand for three bytes, less than one 16-byte AES
        // block.
        QTest::newRow("Base64 of the wrong length") << QStringLiteral("QUJD");
    }
    void decryptingWhatIsNotCiphertextShowsItUnchanged()
    {
        QFETCH(QString, input);
        openChat(QStringLiteral("0123456789abcdef"));
        QVERIFY(m_driver.focus(QStringLiteral("chatInput")));
        m_driver.typeKeys(input);
        QVERIFY(m_driver.click(QStringLiteral("decryptButton")));
        QCOMPARE(resultShown(), input);
    }

    void nothingRunsWithoutInputOrKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("notice");
        const QString key = QStringLiteral("0123456789abcdef");
        QTest::newRow("encrypt, empty input") << key << QString() << "encryptButton"
                                              << "Empty";
        // Both input and key are missing here, and the notice is the one for the input: that check
        // comes before the one for the key.
        QTest::newRow("decrypt, empty input, no key") << QString() << QString() << "decryptButton"
                                                      << "Empty";
        QTest::newRow("encrypt, no key") << QString() << "text"
                                         << "encryptButton"
                                         << "Key Empty";
        QTest::newRow("decrypt, no key") << QString() << "text"
                                         << "decryptButton"
                                         << "Key Empty";
        // A key the cipher cannot use: the message is never shown as if encrypted.
        QTest::newRow("encrypt, 15-byte key") << QString(15, u'k') << "secret plan"
                                              << "encryptButton"
                                              << "加密错误,请重试";
        // The first character takes three bytes in UTF-8, so 3 + 15 gives 18 bytes in 16
        // characters. Counting characters would let this key through, though AES takes 16, 24 or
        // 32 bytes. The notice expected for these two rows is Chinese even though the run's locale
        // is en_US.
        QTest::newRow("encrypt, 16 characters but 18 bytes")
            << QStringLiteral("钥") + QString(15, u'k') << "secret plan"
            << "encryptButton"
            << "加密错误,请重试";
    }
    void nothingRunsWithoutInputOrKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, input);
        QFETCH(QString, button);
        QFETCH(QString, notice);
        openChat(key);
        QVERIFY(m_driver.focus(QStringLiteral("chatInput")));
        m_driver.typeKeys(input);
        m_notices.shown.clear();
        QVERIFY2(m_driver.click(button), qPrintable(button));
        // The list is compared as a whole: exactly one notice, not the expected one among others.
        QTRY_COMPARE(m_notices.shown, QStringList{notice});
        QCOMPARE(top(), QStringLiteral("EncryptPage"));
        QCOMPARE(textOf(QStringLiteral("chatInput")), input);
    }

    void pasteReplacesTheInputAndAnEmptyClipboardClearsIt()
    {
        openChat(QStringLiteral("0123456789abcdef"));
        QVERIFY(m_driver.focus(QStringLiteral("chatInput")));
        // With a draft in the field, a paste that inserted instead of replacing would leave both
        // texts.
        m_driver.typeKeys(QStringLiteral("draft"));
        QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
        QVERIFY(m_driver.click(QStringLiteral("pasteButton")));
        QTRY_COMPARE(textOf(QStringLiteral("chatInput")), QStringLiteral("from elsewhere"));
        QGuiApplication::clipboard()->clear();
        QVERIFY(m_driver.click(QStringLiteral("pasteButton")));
        QTRY_COMPARE(textOf(QStringLiteral("chatInput")), QString());
        QCOMPARE(textOf(QStringLiteral("chatCounter")), QStringLiteral("0/9999"));
    }

    // The caret is white on the dark input area in either theme, not the other fields'
    // theme colour, which would hardly show there.
    void theInputsCaretIsWhiteInEitherTheme()
    {
        openChat(QStringLiteral("0123456789abcdef"));
        QVERIFY(m_driver.focus(QStringLiteral("chatInput")));
        QQuickItem *caret = nullptr;
        QTRY_VERIFY((caret = findQuickItem(item(QStringLiteral("chatInput")), QStringLiteral("textCursor"))));
        QTRY_VERIFY(caret->isVisible());
        // The theme is shared by the whole program, so the look found here is put back after the
        // loop.
        const bool wasDark = Theme::instance()->isDark();
        for (bool dark : {false, true}) {
            Theme::instance()->setDark(dark);
            QCOMPARE(caret->property("color").value<QColor>(), QColor(Qt::white));
        }
        Theme::instance()->setDark(wasDark);
    }

    void theInputStopsAt9999Characters()
    {
        openChat(QStringLiteral("0123456789abcdef"));
        // Six characters over the limit, which the paste has to cut off.
        QGuiApplication::clipboard()->setText(QString(10005, u'a'));
        QVERIFY(m_driver.click(QStringLiteral("pasteButton")));
        QTRY_COMPARE(textOf(QStringLiteral("chatInput")).size(), 9999);
        QCOMPARE(textOf(QStringLiteral("chatCounter")), QStringLiteral("9999/9999"));

        // Full, with its own last character: a key typed in the middle is refused and
        // nothing of the text is lost; once there is room, it goes where the caret is.
        const QString full = QString(9998, u'a') + u'z';
        QGuiApplication::clipboard()->setText(full);
        QVERIFY(m_driver.click(QStringLiteral("pasteButton")));
        QTRY_COMPARE(textOf(QStringLiteral("chatInput")), full);
        // Clicked near its top: the long text reaches far below the window.
        QQuickItem *input = item(QStringLiteral("chatInput"));
        // This local point hides the top() helper for the rest of the function.
        const QPoint top = input->mapToScene(QPointF(20, 10)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, top);
        QTRY_VERIFY(input->hasActiveFocus());
        // The click only gives focus, wherever it lands; Ctrl+Home and three steps right put the
        // caret at exactly 3.
        QTest::keyClick(m_window, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(m_window, Qt::Key_Right);
        m_driver.typeKeys(QStringLiteral("b"));
        // The closing z makes a loss visible: had the b gone in and the end been cut, the text
        // would now end in a.
        QCOMPARE(textOf(QStringLiteral("chatInput")), full);
        QCOMPARE(input->property("cursorPosition").toInt(), 3);
        // Removes the a before the caret, leaving 9998 characters and the caret at 2. The b then
        // goes in after two a's, with 9995 more and the z behind it: 2 + 1 + 9995 + 1 = 9999.
        QTest::keyClick(m_window, Qt::Key_Backspace);
        m_driver.typeKeys(QStringLiteral("b"));
        QCOMPARE(textOf(QStringLiteral("chatInput")), QStringLiteral("aab") + QString(9995, u'a') + u'z');
    }

    void ciphertextsCrossWithTheOperatorsTool_data()
    {
        QTest::addColumn<QString>("key");
        // The three AES key lengths. The keys are ASCII, so characters and bytes count the same.
        QTest::newRow("16 bytes") << QStringLiteral("0123456789abcdef");
        QTest::newRow("24 bytes") << QStringLiteral("abcdefghijklmnopqrstuvwx");
        QTest::newRow("32 bytes") << QStringLiteral("0123456789abcdefghijklmnopqrstuv");
    }
    void ciphertextsCrossWithTheOperatorsTool()
    {
        QFETCH(QString, key);
        const QString message = QStringLiteral("über den Kanal: 你好 ✓");

        // The chat encrypts, the tool decrypts.
        openChat(key);
        QVERIFY(m_driver.focus(QStringLiteral("chatInput")));
        m_driver.typeKeys(message);
        QVERIFY(m_driver.click(QStringLiteral("encryptButton")));
        const QString cipher = resultShown();
        // The ciphertext must be plain Latin-1 text to survive this conversion, while the message
        // comes back as UTF-8.
        QCOMPARE(QString::fromUtf8(runTool(QStringLiteral("decrypt"), key, cipher.toLatin1())), message);

        // The tool encrypts, the chat decrypts.
        const QString answer = QStringLiteral("answer: 好的 ✓");
        // Trimmed so that a line end printed by the tool does not reach the chat input with the
        // ciphertext.
        const QByteArray toolCipher = runTool(QStringLiteral("encrypt"), key, answer.toUtf8()).trimmed();
        openChat(key);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(toolCipher));
        QVERIFY(m_driver.click(QStringLiteral("pasteButton")));
        QVERIFY(m_driver.click(QStringLiteral("decryptButton")));
        QCOMPARE(resultShown(), answer);
    }
};

// Creates an application with GUI support, which the window and the clipboard need.
QTEST_MAIN(TestChatPages)
#include "tst_chat_pages.moc"
