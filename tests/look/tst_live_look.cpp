/*
 * Loads the real main window and changes the desktop around it through fake locale and portal
 * services on a private bus. A test sets a value on a fake, the program's follower hears of it
 * over the bus, and the test then looks for the result in the drawn items. The set-up is built
 * once and shared, in a fixed order: fakes, followers, engine, window. Rows are not independent,
 * since each one starts from the look that the row before it left.
 */
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "app_engine.h"
#include "app_locale.h"
#include "catalogue_files.h"
#include "custom_theme.h"
#include "fake_locale_service.h"
#include "fake_portal.h"
#include "look/system_locale.h"
#include "platform/linux/portal_appearance.h"
#include "private_bus.h"
#include "window_driver.h"

// A statically linked QML plugin is not pulled in by an import in QML alone. Without this
// reference the linker may leave it out, and the module would not be found.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
// Every item drawn under the given one (pages pushed on the stack are not QObject
// children of the window, so the visual tree is walked).
QList<QQuickItem *> itemsUnder(QQuickItem *root)
{
    // The list grows while it is walked, so the loop uses an index and reads size() again on each
    // pass; appending could invalidate iterators. Parents come before their children, level by
    // level.
    QList<QQuickItem *> items{root};
    for (qsizetype i = 0; i < items.size(); ++i)
        items.append(items.at(i)->childItems());
    return items;
}

// Keeps the order of itemsUnder, so the first match is the one nearest to the window's root.
QList<QQuickItem *> itemsNamed(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> named;
    for (QQuickItem *item : itemsUnder(window->contentItem()))
        if (item->objectName() == name)
            named.append(item);
    return named;
}

// The first text item inside an item, such as the label of a navigation bar item.
QObject *textIn(QQuickItem *item)
{
    // QQuickText is a private Qt class, so it is recognised by its name at run time. An item
    // without any text gives a null pointer.
    for (QQuickItem *child : itemsUnder(item))
        if (child->inherits("QQuickText"))
            return child;
    return nullptr;
}

// Scene coordinates make items with different parents comparable; plain x() counts from each
// item's own parent.
qreal sceneX(QQuickItem *item)
{
    return item->mapToScene(QPointF(0, 0)).x();
}
}  // namespace

// The running program follows the desktop: a change of the system's locale or of its
// light or dark appearance redraws the home frame without a restart.
class LiveLookTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the fakes and so destroyed after them, as members go in reverse order.
    PrivateBus m_bus;
    std::unique_ptr<FakeLocaleService> m_localeService;
    std::unique_ptr<FakePortal> m_portal;
    QQmlApplicationEngine *m_engine = nullptr;
    // Owned by the engine as its root object, so it must not be used once the engine is deleted.
    QQuickWindow *m_window = nullptr;

    // Null when nothing has that name yet. The QTRY macros call it again on each attempt, which
    // lets them wait for pages that are made later.
    QQuickItem *find(const QString &name)
    {
        const QList<QQuickItem *> named = itemsNamed(m_window, name);
        return named.isEmpty() ? nullptr : named.first();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bus.isRunning());
        // Both fakes are registered before the program's side connects, so that its first question
        // finds a service to answer it. Each part has a connection of its own, as separate
        // processes would.
        m_localeService = std::make_unique<FakeLocaleService>(m_bus.connect("localed"),
                                                              QStringList{"LANG=en_US.UTF-8"});
        m_portal = std::make_unique<FakePortal>(m_bus.connect("portal"), PortalAppearance::PreferLight);
        QVERIFY(m_localeService->isRegistered());
        QVERIFY(m_portal->isRegistered());

        AppLocale *appLocale = AppLocale::instance();
        appLocale->install();
        // A known starting point, whatever language the machine running the test is set to.
        appLocale->setName("en_US");
        appLocale->follow(new SystemLocale(m_bus.connect("program-locale"), appLocale));
        auto *appearance = new PortalAppearance(m_bus.connect("program-appearance"), Theme::instance());
        // The spy is in place before follow and before the event loop runs, so the portal's first
        // answer cannot be missed.
        QSignalSpy answered(appearance, &PortalAppearance::portalAnswered);
        Theme::instance()->follow(appearance);
        QVERIFY(answered.wait());
        QVERIFY(!Theme::instance()->isDark());

        m_engine = new QQmlApplicationEngine(this);
        prepareEngine(*m_engine);
        m_engine->load(QUrl(QStringLiteral("qrc:/Velmora/Main.qml")));
        // A QML error does not make load return a failure; it shows as an empty list of root
        // objects.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        attachWindow(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY(find("tab2"));
    }

    // The rows run in this order on one window. Neighbouring rows have different labels, so the
    // wait for the new text cannot succeed on the old one. Persian in the middle also proves that
    // the mirrored layout is undone again.
    void localeChangeRedrawsTheHomeFrame_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("announceWithValue");
        QTest::addColumn<QString>("settingsLabel");
        QTest::addColumn<QString>("productsLabel");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("German, with the value")
            << "de_DE.UTF-8" << true << fileText("de_DE", "setting") << fileText("de_DE", "product") << false;
        // Without the value, the signal only says that the property is out of date, and the
        // program has to read it back. The other kind carries the new value along.
        QTest::newRow("Chinese, invalidated")
            << "zh_CN.UTF-8" << false << QStringLiteral("设置") << QStringLiteral("产品") << false;
        QTest::newRow("Persian, right to left")
            << "fa_IR.UTF-8" << true << fileText("fa_IR", "setting") << fileText("fa_IR", "product") << true;
        QTest::newRow("Hong Kong Chinese")
            << "zh_HK.UTF-8" << false << fileText("zh_TW", "setting") << fileText("zh_TW", "product") << false;
        QTest::newRow("back to English") << "en_US.UTF-8" << true << "Settings"
                                         << "Products" << false;
    }
    void localeChangeRedrawsTheHomeFrame()
    {
        QFETCH(QString, lang);
        QFETCH(bool, announceWithValue);
        QFETCH(QString, settingsLabel);
        QFETCH(QString, productsLabel);
        QFETCH(bool, rightToLeft);
        m_localeService->setLocale({"LANG=" + lang},
                                   announceWithValue ? FakeLocaleService::Announce::WithValue
                                                     : FakeLocaleService::Announce::Invalidate);
        // Only the first label is waited for. Once it has changed, the other tabs are expected to
        // show the new language too.
        QTRY_COMPARE(textIn(find("tab2"))->property("text").toString(), settingsLabel);
        QCOMPARE(textIn(find("tab1"))->property("text").toString(), productsLabel);
        QCOMPARE(textIn(find("tab0"))->property("text").toString(), QStringLiteral("VPN"));
        // The navigation bar runs from the right in a right-to-left locale.
        QTRY_COMPARE(sceneX(find("tab0")) > sceneX(find("tab2")), rightToLeft);  // laid out on the next polish
        // So do the tabs' headings, and a tool card's icon beside its texts (each tab is
        // made when first shown: shown here as the user shows it).
        for (const auto &[tab, heading] : {std::pair{"tab2", "settingsTitle"}, std::pair{"tab1", "productsTitle"}}) {
            QVERIFY(WindowDriver(m_window).clickItem(find(QString::fromLatin1(tab))));  // once at rest
            QQuickItem *title = nullptr;
            // The heading is looked up again on each attempt, because it does not exist until its
            // tab has been shown.
            QTRY_VERIFY2((title = find(QString::fromLatin1(heading))) && title->isVisible(), heading);
            // The effective alignment includes mirroring; horizontalAlignment itself keeps the
            // value set in QML.
            const bool atTheRight = title->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight;
            QTRY_COMPARE(atTheRight, rightToLeft);
            // Alignment only moves the text if the item is as wide as its parent. A narrow title
            // could be right-aligned and still sit at the left.
            QCOMPARE(title->width(), title->parentItem()->width());
        }
        QQuickItem *icon = find("toolIcon");
        QVERIFY(icon);
        QQuickItem *card = icon->parentItem();
        // Compares the centres: in a card from 0 to 300, an icon 40 wide at 16 has its centre at
        // 36, left of 150, as a left-to-right locale needs.
        QTRY_COMPARE(icon->mapToScene(QPointF(icon->width() / 2, 0)).x()
                         > card->mapToScene(QPointF(card->width() / 2, 0)).x(),
                     rightToLeft);
    }

    // Dark comes first because initTestCase starts in light, so both rows are real changes.
    void appearanceChangeRedrawsTheHomeFrame_data()
    {
        QTest::addColumn<uint>("colorScheme");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        // QFETCH needs the exact column type, so the enum value is cast to uint.
        QTest::newRow("dark") << uint(PortalAppearance::PreferDark) << QColor(0x00, 0x00, 0x00)
                              << QColor(0xBE, 0xBE, 0xBE);
        QTest::newRow("light") << uint(PortalAppearance::PreferLight) << QColor(0xFF, 0xFF, 0xFF)
                               << QColor(0x1F, 0x1F, 0x1F);
    }
    void appearanceChangeRedrawsTheHomeFrame()
    {
        QFETCH(uint, colorScheme);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        m_portal->setColorScheme(colorScheme);
        QObject *navigationBar = find("navigationBar");
        // The change arrives over the bus and is waited for; after that the title's colour is
        // compared at once.
        QTRY_COMPARE(navigationBar->property("color").value<QColor>(), background);
        QObject *vpnTitle = textIn(find("appBar"));  // the VPN tab's title
        QVERIFY(vpnTitle);
        QCOMPARE(vpnTitle->property("color").value<QColor>(), text);
        // What is on screen, not only the bound values: a corner of the page after the next frame.
        QSignalSpy swapped(m_window, &QQuickWindow::frameSwapped);
        // Asks for one more frame. If everything were already drawn, no frame would follow and the
        // wait would run out.
        m_window->update();
        QVERIFY(swapped.wait());
        const QImage frame = m_window->grabWindow();
        // Measured in the image's own pixels, which can differ from the window's size on a scaled
        // screen. In a frame of 360 by 640 this is the pixel at (357, 320).
        QCOMPARE(frame.pixelColor(frame.width() - 3, frame.height() / 2), background);
    }

    // The engine goes while the bus and the fakes still exist. Left to its parent, it would be
    // deleted in the QObject destructor, after those members.
    void cleanupTestCase()
    {
        delete m_engine;
        m_engine = nullptr;
    }
};

QTEST_MAIN(LiveLookTest)
#include "tst_live_look.moc"
