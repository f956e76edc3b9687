// The window with the keyboard alone, on an X server of the test's own: the main journey
// (choose a server, connect, open the tools tab and the encrypted chat, encrypt a text,
// come back) only with Tab, the arrows, Enter, the connect key and Escape, in en_US light
// and in fa_IR dark (where the order runs right to left); Tab through the pages in
// reading order; and the focus ring for the keyboard's focus only, never after a click.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QtTest>
#include <algorithm>

#include "a11y_window.h"
#include "accessible_controls.h"
#include "app_locale.h"
#include "base/app_settings.h"
#include "fake_tunnel_service.h"
#include "key_entry.h"
#include "page_stack.h"
#include "program_window.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "stored_choice_setup.h"
#include "theme.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

class TestKeyboardJourney : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

    QQuickItem *item(const QString &name) const { return m_driver.item(name); }

    // Whether the control's focus ring is drawn now.
    bool ringShown(const QString &control) const
    {
        QQuickItem *ring = item(control + QStringLiteral("FocusRing"));
        return ring && ring->isVisible();
    }

    // No control has the focus, as in a window just opened: the next Tab goes to the first.
    void clearFocus()
    {
        for (int scope = 0; scope < 10; ++scope) {
            QQuickItem *focused = m_window->activeFocusItem();
            if (!focused || focused == m_window->contentItem())
                return;
            focused->setFocus(false);
        }
    }

    // The home page's VPN tab with the tunnel down and server 2 chosen, nothing focused.
    bool startAtHome(const QString &locale, bool dark)
    {
        AppLocale::instance()->setName(locale);
        Theme::instance()->setDark(dark);
        if (!m_driver.backTo(QStringLiteral("HomePage")))
            return false;
        home()->switchTab(0);
        setStoredChoice(home()->vpn(), QStringLiteral("10.77.2.1:51820#2"));
        m_service.sendStage(QStringLiteral("disconnected"));
        clearFocus();
        return QTest::qWaitFor([] { return home()->stage() == TunnelStages::TunnelStage::disconnected; });
    }

private slots:
    void initTestCase()
    {
        // Every outside service is refused at once: the journey needs none of them.
        refuseOutsideServices(m_service.socketPath(), this);

        // Ten probed servers and a chat key, as an earlier run left them.
        QStringList servers;
        for (int i = 1; i <= 10; ++i)
            servers << QStringLiteral("10.77.%1.1:51820").arg(i);
        auto *store = PreferenceStore::instance();
        QCoro::waitFor(store->open());
        store->writeList(PrefKey::serverList, servers);
        store->writeText(PrefKey::configKey, QStringLiteral("[Peer]\nEndpoint = old:1"));
        store->writeList(PrefKey::aesKeyList,
                         {KeyEntry{QStringLiteral("Alice"), QStringLiteral("q7Lm2xR9vB4nK8sD")}.toText()});

        m_window = startProgramWindow(m_engine, m_driver);
        QVERIFY(m_window);
        // Keys go to the active window, as on a desktop.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void theJourneyByKeys_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("dark");
        QTest::addRow("en_US light") << QStringLiteral("en_US") << false;
        QTest::addRow("fa_IR dark") << QStringLiteral("fa_IR") << true;
    }
    void theJourneyByKeys()
    {
        QFETCH(QString, locale);
        QFETCH(bool, dark);
        QVERIFY(startAtHome(locale, dark));
        const bool rightToLeft = AppLocale::instance()->isRightToLeft();
        QCOMPARE(rightToLeft, locale == u"fa_IR");

        // A server: Tab to the current one, Enter opens the list with the focus on it, down
        // to the next, Enter chooses it and the list closes.
        QVERIFY(m_driver.tabTo(QStringLiteral("currentServer")));
        QVERIFY(ringShown(QStringLiteral("currentServer")));
        m_driver.press(Qt::Key_Return);
        QVERIFY(m_driver.waitForPage(QStringLiteral("ServerListPage")));
        QVERIFY(m_driver.waitForFocus(QStringLiteral("premiumServer1")));
        m_driver.press(Qt::Key_Down);
        QVERIFY(m_driver.waitForFocus(QStringLiteral("premiumServer2")));
        QVERIFY(ringShown(QStringLiteral("premiumServer2")));
        m_driver.press(Qt::Key_Return);
        QVERIFY(m_driver.waitForPage(QStringLiteral("HomePage")));
        QTRY_COMPARE(home()->currentNode(), QStringLiteral("10.77.3.1:51820#3"));

        // Connect with the connect key, from wherever the focus is.
        m_service.requests.clear();
        m_driver.press(Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(m_service.requestsFor(QStringLiteral("start")).size(), 1);
        m_service.sendStage(QStringLiteral("connected"));
        QTRY_COMPARE(home()->stage(), TunnelStages::TunnelStage::connected);

        // The tools tab: Tab to the bar's first tab, the arrow towards the reading order's
        // next (left where the page reads right to left), Enter.
        QVERIFY(m_driver.tabTo(QStringLiteral("tab0")));
        const qreal vpnTabAt = item(QStringLiteral("tab0"))->mapToScene(QPointF(0, 0)).x();
        m_driver.press(rightToLeft ? Qt::Key_Left : Qt::Key_Right);
        QVERIFY(m_driver.waitForFocus(QStringLiteral("tab1")));
        const qreal toolsTabAt = item(QStringLiteral("tab1"))->mapToScene(QPointF(0, 0)).x();
        QCOMPARE(toolsTabAt < vpnTabAt, rightToLeft);
        m_driver.press(Qt::Key_Return);
        QTRY_COMPARE(home()->tabIndex(), 1);

        // The encrypted chat: back along the chain from the bar to the last tool, Enter;
        // Tab to the key's open button, Space.
        QVERIFY(m_driver.tabTo(QStringLiteral("encryptChatCard"), true));
        QVERIFY(ringShown(QStringLiteral("encryptChatCard")));
        m_driver.press(Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(m_driver.waitForPage(QStringLiteral("EncryptKeyListPage")));
        QVERIFY(m_driver.tabTo(QStringLiteral("openKey0")));
        m_driver.press(Qt::Key_Space);
        QVERIFY(m_driver.waitForPage(QStringLiteral("EncryptPage")));

        // A text typed, Tab from it to Encrypt, Enter: the result page shows the cipher text.
        QVERIFY(m_driver.tabTo(QStringLiteral("chatInput")));
        m_driver.typeKeys(QStringLiteral("Meet at eight."));
        m_driver.press(Qt::Key_Tab);
        QVERIFY(m_driver.waitForFocus(QStringLiteral("encryptButton")));
        QVERIFY(ringShown(QStringLiteral("encryptButton")));
        m_driver.press(Qt::Key_Return);
        QVERIFY(m_driver.waitForPage(QStringLiteral("EncryptResultPage")));
        const QString cipher = m_driver.waitForText(QStringLiteral("resultText"),
                                                    [](const QString &text) { return !text.isEmpty(); });
        QVERIFY(!cipher.isEmpty());
        QVERIFY(!cipher.contains(QStringLiteral("Meet at eight.")));

        // Escape goes back a page at a time, to the tools tab.
        for (const char *page : {"EncryptPage", "EncryptKeyListPage", "HomePage"}) {
            m_driver.press(Qt::Key_Escape);
            QVERIFY2(m_driver.waitForPage(QString::fromLatin1(page)), page);
        }
        QCOMPARE(home()->tabIndex(), 1);
    }

    // Tab goes through a page's controls in reading order and Shift+Tab back the same way:
    // each next control is on the same line further on in the reading direction (to the left
    // in fa_IR), or lower down; a round ends where it began.
    void tabGoesInReadingOrder_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("locale");
        const QList<std::pair<const char *, QString>> pages{
            {"VPN tab", QStringLiteral("0")},
            {"tools tab", QStringLiteral("1")},
            {"settings tab", QStringLiteral("2")},
            {"server list", QStringLiteral("ServerListPage")},
            {"chat keys", QStringLiteral("EncryptKeyListPage")},
            {"key editor", QStringLiteral("EncryptEditKeyPage")},
            {"sign-in", QStringLiteral("LoginPage")},
            {"registration", QStringLiteral("RegisterPage")},
            {"mailbox", QStringLiteral("TempMailPage")},
            {"diagnostics", QStringLiteral("DiagnosticsPage")},
        };
        for (const auto &[name, page] : pages) {
            QTest::addRow("%s", name) << page << QStringLiteral("en_US");
            QTest::addRow("%s, fa_IR", name) << page << QStringLiteral("fa_IR");
        }
    }
    void tabGoesInReadingOrder()
    {
        QFETCH(QString, page);
        QFETCH(QString, locale);
        QVERIFY(startAtHome(locale, false));
        bool tab = false;
        const int tabIndex = page.toInt(&tab);
        if (tab)
            home()->switchTab(tabIndex);
        else
            QVERIFY(PageStack::instance()->push(page));
        QVERIFY(m_driver.waitForPage(tab ? QStringLiteral("HomePage") : page));
        // The server list gives its current row the focus as it fills.
        if (page == u"ServerListPage")
            QVERIFY(m_driver.waitForFocus(QStringLiteral("premiumServer1")));
        clearFocus();

        // The controls a round of presses reaches, and where each was as it had the focus:
        // in the window, and in the list that holds it, which scrolls to show it.
        struct Place {
            QRectF inWindow;
            QQuickItem *list = nullptr;
            QRectF inList;
        };
        // In the window, only the part a list shows of it: a long text runs on out of sight.
        const auto placeOf = [](QQuickItem *item) {
            // Its whole box: a text field's boundingRect() is its text's.
            const QRectF box(0, 0, item->width(), item->height());
            Place place{item->mapRectToScene(box)};
            for (QQuickItem *up = item->parentItem(); up && !place.list; up = up->parentItem())
                if (up->inherits("QQuickFlickable")) {
                    place.list = up;
                    auto *content = qvariant_cast<QQuickItem *>(up->property("contentItem"));
                    place.inList = item->mapRectToItem(content, box);
                    if (const QRectF shown = place.inWindow & up->mapRectToScene(up->boundingRect()); !shown.isEmpty())
                        place.inWindow = shown;
                }
            return place;
        };
        QList<Place> seenAt;
        const auto round = [&](bool backwards) {
            QList<QQuickItem *> visited;
            seenAt.clear();
            for (int pressed = 0; pressed < 60; ++pressed) {
                m_driver.press(backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                               backwards ? Qt::ShiftModifier : Qt::NoModifier);
                QQuickItem *now = m_window->activeFocusItem();
                if (!now || visited.contains(now))
                    break;
                visited << now;
                seenAt << placeOf(now);
            }
            return visited;
        };
        const QList<QQuickItem *> forwards = round(false);
        QVERIFY2(forwards.size() >= 3, "Tab reaches hardly anything");
        const bool rightToLeft = locale == u"fa_IR";
        const auto describe = [](QQuickItem *item) {
            return item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                : item->objectName();
        };
        for (qsizetype i = 1; i < forwards.size(); ++i) {
            const bool oneList = seenAt.at(i - 1).list && seenAt.at(i - 1).list == seenAt.at(i).list;
            const QRectF before = oneList ? seenAt.at(i - 1).inList : seenAt.at(i - 1).inWindow;
            const QRectF now = oneList ? seenAt.at(i).inList : seenAt.at(i).inWindow;
            const bool sameLine = now.top() < before.bottom() && before.top() < now.bottom();
            // A button inside a field (the password's eye) comes after the field.
            const bool inside = before.contains(now);
            const bool onwards = inside
                || (sameLine ? (rightToLeft ? now.center().x() < before.center().x()
                                            : now.center().x() > before.center().x())
                             : now.center().y() > before.center().y());
            QVERIFY2(onwards,
                     qPrintable(describe(forwards.at(i - 1)) + QStringLiteral(" then ") + describe(forwards.at(i))));
        }
        // Backwards from the first, the same controls the other way round.
        clearFocus();
        QList<QQuickItem *> backwards = round(true);
        std::reverse(backwards.begin(), backwards.end());
        QCOMPARE(backwards, forwards);
    }

    // Whatever a hand can press on a page, Tab reaches: the item itself, the control it
    // belongs to, or a control in it or on it that does what it does (a settings row's
    // switch, the open button on a key row) takes the focus in a round of presses.
    void everyControlIsReachedByTab_data()
    {
        QTest::addColumn<QString>("page");
        for (const char *page :
             {"0", "1", "2", "ServerListPage", "LoginPage", "RegisterPage", "ForgetPasswordPage", "TempMailPage",
              "EncryptKeyListPage", "EncryptEditKeyPage", "MapPage", "WebsitePage", "NotifyPage", "DiagnosticsPage"})
            QTest::addRow("%s", page) << QString::fromLatin1(page);
    }
    void everyControlIsReachedByTab()
    {
        QFETCH(QString, page);
        QVERIFY(startAtHome(QStringLiteral("en_US"), false));
        bool tab = false;
        const int tabIndex = page.toInt(&tab);
        if (tab)
            home()->switchTab(tabIndex);
        else
            QVERIFY(PageStack::instance()->push(page));
        QVERIFY(m_driver.waitForPage(tab ? QStringLiteral("HomePage") : page));
        m_driver.waitForFrame();
        m_driver.waitForFrame();
        clearFocus();
        QSet<QQuickItem *> reached;
        for (int pressed = 0; pressed < 80; ++pressed) {
            m_driver.press(Qt::Key_Tab);
            QQuickItem *now = m_window->activeFocusItem();
            if (!now || reached.contains(now))
                break;
            reached.insert(now);
        }
        QStringList missed;
        for (const UsableItem &usable : usableItems(m_window->contentItem())) {
            bool found = false;
            for (QQuickItem *up = usable.item; up && !found; up = up->parentItem())
                found = reached.contains(up);
            const QRectF area = usable.item->mapRectToScene(QRectF(0, 0, usable.item->width(), usable.item->height()));
            for (QQuickItem *control : std::as_const(reached))
                found = found || usable.item->isAncestorOf(control)
                    || (control->parentItem() == usable.item->parentItem()
                        && area.contains(control->mapRectToScene(QRectF(0, 0, control->width(), control->height()))));
            if (!found)
                missed << usable.where;
        }
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QStringLiteral(", "))));
    }

    // A picker and a warning by keys, on the key editor: Space opens the lengths, Down and
    // Return pick the next, the focus back on the box; Enter on delete asks first, with the
    // focus on "Cancel", and Escape closes the question, not the page.
    void pickerAndWarningByKeys()
    {
        QVERIFY(startAtHome(QStringLiteral("en_US"), false));
        QVERIFY(PageStack::instance()->push(QStringLiteral("EncryptEditKeyPage")));
        QVERIFY(m_driver.waitForPage(QStringLiteral("EncryptEditKeyPage")));
        QObject *editor = m_driver.item(QStringLiteral("keyLengthPicker"));
        QVERIFY(editor);
        const int firstIndex = editor->property("currentIndex").toInt();

        QVERIFY(m_driver.tabTo(QStringLiteral("keyLengthPicker")));
        QVERIFY(ringShown(QStringLiteral("keyLengthPicker")));
        m_driver.press(Qt::Key_Space);
        QTRY_VERIFY(m_driver.item(QStringLiteral("keyLengthList"))->isVisible());
        m_driver.press(Qt::Key_Down);
        m_driver.press(Qt::Key_Return);
        QTRY_COMPARE(editor->property("currentIndex").toInt(), firstIndex + 1);
        QVERIFY(!m_driver.item(QStringLiteral("keyLengthList"))->isVisible());
        QVERIFY(m_driver.waitForFocus(QStringLiteral("keyLengthPicker")));

        QObject *warning = m_window->findChild<QObject *>(QStringLiteral("deleteDialog"));
        QVERIFY(warning);
        QVERIFY(m_driver.tabTo(QStringLiteral("deleteKeyButton"), true));
        m_driver.press(Qt::Key_Return);
        QVERIFY(m_driver.waitForFocus(QStringLiteral("deleteCancel")));
        QVERIFY(ringShown(QStringLiteral("deleteCancel")));
        m_driver.press(Qt::Key_Escape);
        QTRY_VERIFY(!warning->property("visible").toBool());
        QCOMPARE(PageStack::instance()->top(), QStringLiteral("EncryptEditKeyPage"));
    }

    // A click gives a control the focus and shows nothing new; the keyboard's focus shows
    // the ring, and the next click takes it away. The settings tab's switch, in both looks.
    void onlyTheKeyboardsFocusShowsTheRing_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("light") << false;
        QTest::addRow("dark") << true;
    }
    void onlyTheKeyboardsFocusShowsTheRing()
    {
        QFETCH(bool, dark);
        QVERIFY(startAtHome(QStringLiteral("en_US"), dark));
        home()->switchTab(2);
        const QString toggle = QStringLiteral("desktopNotificationsSwitch");
        QVERIFY(m_driver.shown(toggle));
        const bool before = item(toggle)->property("checked").toBool();

        QVERIFY(m_driver.click(toggle));
        QTRY_COMPARE(item(toggle)->property("checked").toBool(), !before);
        QVERIFY(item(toggle)->hasActiveFocus());
        m_driver.waitForFrame();
        QVERIFY(!ringShown(toggle));

        // Away and back with the keyboard: the ring, and Space toggles it back.
        m_driver.press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(m_driver.tabTo(toggle));
        QVERIFY(ringShown(toggle));
        m_driver.press(Qt::Key_Space);
        QTRY_COMPARE(item(toggle)->property("checked").toBool(), before);
        QVERIFY(ringShown(toggle));
        // With the ring on the switch (docs/screenshots), in the look the run was asked for.
        if (dark == (AppSettings::instance().colorScheme() == u"dark"))
            QVERIFY(m_driver.snapshot(QStringLiteral("settings-focus")));

        QVERIFY(m_driver.click(QStringLiteral("switchServersRow")));
        QVERIFY(!ringShown(toggle));
        QVERIFY(m_driver.click(QStringLiteral("switchServersRow")));  // as it was
    }
};

// A screen reader's user is a keyboard's user: the same window as tst_accessible_names.
int main(int argc, char *argv[])
{
    return runWithScreenReaderBus<TestKeyboardJourney>(argc, argv);
}

#include "tst_keyboard_journey.moc"
