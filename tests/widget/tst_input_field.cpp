// The input field keeps what its pattern accepts, character by character, whether the
// user types or pastes, and stops at its limit.
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app_engine.h"
#include "quick_items.h"
#include "theme.h"

// Drives real input fields in a QML window through key events and the clipboard, then reads back
// their text and caret position. One window, built before the tests, is shared by them, so each
// data row first sets the pattern, limit and text or source it depends on, and the theme is put
// back after use. Input goes to whichever field has focus, so a test must focus its field before
// entering anything. Functions with a data table run once for each row.
class TestInputField : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine m_engine;
    // Declared after the engine, so it is destroyed first: the window's QML objects go while the
    // engine that made them still exists.
    std::unique_ptr<QQuickWindow> m_window;
    // Belongs to the window's item tree; never deleted here.
    QQuickItem *m_field = nullptr;

    // Into the focused field at its caret: pasted in one piece, or typed key by key.
    void enter(const QString &input, bool paste)
    {
        if (paste) {
            QGuiApplication::clipboard()->setText(input);
            QTest::keySequence(m_window.get(), QKeySequence::Paste);
        } else {
            // The text of the event carries the character, so no key code has to be found for it.
            // The loop goes by UTF-16 unit: a character outside the BMP would arrive as two
            // separate keys, so such input is pasted in these tests.
            for (const QChar character : input)
                QTest::sendKeyEvent(QTest::Click, m_window.get(), Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
    }

private slots:
    void initTestCase()
    {
        prepareEngine(m_engine);
        QQmlComponent component(&m_engine);
        // The second field's text is bound, as a page binds a field to its controller.
        component.setData("import QtQuick\nimport Velmora\n"
                          "Window { id: window; width: 360; height: 100; visible: true\n"
                          "  property string source\n"
                          "  InputField { objectName: 'field'; anchors.fill: parent }\n"
                          "  InputField { objectName: 'boundField'; width: 360; text: window.source } }",
                          QUrl());
        // A QML error makes create() return null, and the check below then prints the component's
        // own error text.
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_field = findQuickItem(m_window->contentItem(), QStringLiteral("field"));
        QVERIFY(m_field);
    }

    void keepsWhatThePatternAccepts_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("kept");
        const QString name = QStringLiteral("[a-z0-9]"), digits = QStringLiteral("[0-9]"),
                      email = QStringLiteral("[a-zA-Z0-9@\\.]");
        // The capital A and the underscore are dropped one by one and the rest closes up:
        // "Alice_01" leaves "lice01".
        QTest::newRow("user name: upper case and _ go") << name << 50 << "Alice_01"
                                                        << "lice01";
        QTest::newRow("user name: - and + go") << name << 50 << "a-b+c9"
                                               << "abc9";
        QTest::newRow("user name: a 51st character is not taken")
            << name << 50 << QString(51, u'x') << QString(50, u'x');
        QTest::newRow("code: digits only") << digits << 6 << "12a3-4"
                                           << "1234";
        QTest::newRow("code: a 7th digit is not taken") << digits << 6 << "1234567"
                                                        << "123456";
        // A limit of 0 cuts nothing: all 25 accepted characters stay.
        QTest::newRow("e-mail: @ and . stay, - _ + go") << email << 0 << "Jo_hn-Doe+x@Mail.example.org"
                                                        << "JohnDoex@Mail.example.org";
        // An empty pattern refuses nothing, so only the limit acts: é, a space, two Chinese
        // characters and the second space make five, and "ok" is left out.
        QTest::newRow("no pattern: everything, a limit") << QString() << 5 << "é 汉字 ok"
                                                         << "é 汉字 ";
    }

    void keepsWhatThePatternAccepts()
    {
        QFETCH(QString, pattern);
        QFETCH(int, limit);
        QFETCH(QString, input);
        QFETCH(QString, kept);
        // Pattern and limit are in place before the text is cleared, since the field still holds
        // what the previous row set.
        m_field->setProperty("pattern", pattern);
        m_field->setProperty("limit", limit);
        m_field->forceActiveFocus();

        // Typed, key by key.
        m_field->setProperty("text", QString());
        enter(input, false);
        QCOMPARE(m_field->property("text").toString(), kept);

        // Pasted in one piece.
        m_field->setProperty("text", QString());
        enter(input, true);
        QCOMPARE(m_field->property("text").toString(), kept);
        // The caret stands after what was kept, not after what was offered: pasting "12a3-4" puts
        // it at 4, not 6.
        QCOMPARE(m_field->property("cursorPosition").toInt(), kept.size());
    }

    // The caret is drawn in the theme's cursor colour, light and dark.
    void theCaretHasTheThemesColour()
    {
        m_field->forceActiveFocus();
        QQuickItem *caret = nullptr;
        // The lookup is repeated until the caret item exists; the inner parentheses make the
        // assignment itself the condition.
        QTRY_VERIFY((caret = findQuickItem(m_field, QStringLiteral("textCursor"))));
        for (bool dark : {false, true}) {
            Theme::instance()->setDark(dark);
            QCOMPARE(caret->property("color").value<QColor>(), Theme::instance()->cursor());
        }
        Theme::instance()->setDark(false);
        // Retried, so a caret that happens to be hidden at one moment does not fail the test.
        QTRY_VERIFY(caret->isVisible());
    }

    // Typing or pasting in the middle of a field at or near its limit: what the user adds
    // stops at the limit, the text already there is never cut, and the caret follows.
    void aFullFieldKeepsItsTextAndCaret_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("paste");  // else typed, key by key
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caretAfter");
        const QString digits = QStringLiteral("[0-9]");
        QTest::newRow("typed into a full field: refused") << digits << "123456" << 2 << false << "9"
                                                          << "123456" << 2;
        QTest::newRow("typed into a field with room") << digits << "12345" << 1 << false << "7"
                                                      << "172345" << 2;
        // There is room for two more: 7 and 8 go in after "12", the 9 is refused, and the caret
        // stays at 4, behind the 8.
        QTest::newRow("typed: the second key no longer fits") << digits << "1234" << 2 << false << "789"
                                                              << "127834" << 4;
        QTest::newRow("pasted: what fits, at the caret") << digits << "1234" << 2 << true << "98765"
                                                         << "129834" << 4;
        // Filtering comes before cutting: "a9-b8c7" becomes "987", of which "98" fits. Cutting to
        // two characters first would leave only the 9.
        QTest::newRow("pasted: refused characters take no room") << digits << "1234" << 2 << true << "a9-b8c7"
                                                                 << "129834" << 4;
        QTest::newRow("pasted into a full field: nothing") << digits << "123456" << 3 << true << "77"
                                                           << "123456" << 3;
        // Lengths count UTF-16 units. "abcd" leaves room for two, which is exactly one emoji, so
        // the second is left out whole and the caret moves from 1 to 3.
        QTest::newRow("no pattern, characters outside the BMP kept whole")
            << QString() << QStringLiteral("abcd") << 1 << true << QStringLiteral("\U0001F600\U0001F601")
            << QStringLiteral("a\U0001F600bcd") << 3;
    }

    void aFullFieldKeepsItsTextAndCaret()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, start);
        QFETCH(int, caret);
        QFETCH(bool, paste);
        QFETCH(QString, input);
        QFETCH(QString, text);
        QFETCH(int, caretAfter);
        m_field->setProperty("pattern", pattern);
        // The rows' expected texts are worked out for this limit, and no starting text is longer
        // than it.
        m_field->setProperty("limit", 6);
        m_field->forceActiveFocus();
        m_field->setProperty("text", start);
        // The caret is put where the user puts it: at the start, then right, key by key.
        QTest::keyClick(m_window.get(), Qt::Key_Home);
        for (int i = 0; i < caret; ++i)
            QTest::keyClick(m_window.get(), Qt::Key_Right);
        // Confirms the starting position, so that a wrong result below can be put down to the
        // input and not to the caret keys.
        QCOMPARE(m_field->property("cursorPosition").toInt(), caret);
        enter(input, paste);
        QCOMPARE(m_field->property("text").toString(), text);
        QCOMPARE(m_field->property("cursorPosition").toInt(), caretAfter);
    }

    // What the filter refuses is taken back as an edit, not by assigning the text: the
    // field's binding stays, and it follows its source afterwards.
    void aRefusedEditKeepsTheBindingOfTheText_data()
    {
        QTest::addColumn<bool>("paste");  // else typed, key by key
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("kept");
        QTest::newRow("a refused key") << false << "Q"
                                       << "name";
        // Only x and z match the lower-case pattern set below, so "name" becomes "namexz".
        QTest::newRow("a paste partly refused") << true << "x_Y9z"
                                                << "namexz";
    }

    void aRefusedEditKeepsTheBindingOfTheText()
    {
        QFETCH(bool, paste);
        QFETCH(QString, input);
        QFETCH(QString, kept);
        QQuickItem *bound = findQuickItem(m_window->contentItem(), QStringLiteral("boundField"));
        QVERIFY(bound);
        bound->setProperty("pattern", QStringLiteral("[a-z]"));
        // The text is set through its source, not on the field. The row before leaves "fresh"
        // there, so this is a real change, which makes the binding run again and replaces the
        // edited text.
        m_window->setProperty("source", QStringLiteral("name"));
        QCOMPARE(bound->property("text").toString(), QStringLiteral("name"));
        bound->forceActiveFocus();
        QTest::keyClick(m_window.get(), Qt::Key_End);
        enter(input, paste);
        QCOMPARE(bound->property("text").toString(), kept);

        // This shows that the binding survived: had QML code in the field assigned the text, the
        // binding would be gone and the edited text would still be there.
        m_window->setProperty("source", QStringLiteral("fresh"));
        QCOMPARE(bound->property("text").toString(), QStringLiteral("fresh"));
    }
};

QTEST_MAIN(TestInputField)
#include "tst_input_field.moc"
