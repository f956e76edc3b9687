#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "program_window.h"
#include "stored_choice_setup.h"

#include "app_engine.h"
#include "app_locale.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "host_channel.h"
#include "page_stack.h"
#include "quick_items.h"
#include "scaled_units.h"
#include "still_notice.h"
#include "theme.h"
#include "verification_channel.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

// The window as the program builds it, pressed like a user would.
class TestHomeFrame : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;
    int m_moveTaskToBackCalls = 0;

    QQuickItem *item(const QString &name) { return m_driver.item(name); }

private slots:
    void initTestCase()
    {
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_service.socketPath());
        AppLocale::instance()->install();
        HostChannel::instance()->setHandler(
            VerifyChannel::channelName, [this](const QString &method, const QVariant &) -> QCoro::Task<ChannelReply> {
                if (method == u"moveTaskToBack")
                    ++m_moveTaskToBackCalls;
                co_return ChannelReply::error(QStringLiteral("ignored by the program"));
            });
        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        QTRY_VERIFY(home());
        QTRY_VERIFY(home()->version() != QString());  // the start-up sequence ran after the first frame
    }

    void theWindowIsTheProgramsWindow()
    {
        QCOMPARE(m_window->title(), QStringLiteral("Velmora VPN"));
        QCOMPARE(m_window->size(), QSize(360, 640));
        QCOMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
    }

    // The VPN tab's picture is decoded at the size it is shown, by the decoder its name
    // says: no image plugin of the machine is loaded to guess the format. First, before
    // other pages (with pictures of their own) are opened.
    void theBackgroundPictureIsDecodedAtItsSizeWithoutImagePlugins()
    {
        home()->switchTab(0);
        QQuickItem *background = item(QStringLiteral("background"));
        QVERIFY(background);
        QTRY_COMPARE(background->property("status").toInt(), 1);  // Image.Ready
        QCOMPARE(background->property("implicitWidth").toReal(), background->width());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY2(!mapped.contains("/imageformats/"), "an image plugin was loaded");
    }

    // The picture is faded over the page's colour when decoded and placed on a whole pixel
    // (an opaque picture there is cheap to redraw under the glow ring): on a line of the globe
    // it is a faint blue, beside the globe the page's colour exactly, and a theme switch makes
    // it anew for the new colour.
    void theBackgroundPictureIsFadedOverThePagesColour()
    {
        home()->switchTab(0);
        QQuickItem *background = item(QStringLiteral("background"));
        QVERIFY(background);
        // Left of the column, where nothing lies on the picture: on the equator (280 of the
        // picture's 640 rows), which crosses the whole globe, and below the globe.
        const QPointF origin = background->mapToScene(QPointF(0, 0));
        // On a whole pixel, where drawing it is a copy (a fractional place filters it anew
        // each frame of the ring).
        QCOMPARE(origin, QPointF(std::round(origin.x()), std::round(origin.y())));
        const auto equatorStrength = [this, origin](const QColor &page) {
            const QImage shown = m_window->grabWindow();
            int strongest = 0;
            for (int y = 272; y <= 288; ++y) {
                const QColor pixel = shown.pixelColor((origin + QPointF(20, y)).toPoint());
                strongest = std::max(strongest,
                                     std::abs(pixel.blue() - page.blue()) + std::abs(pixel.red() - page.red()));
            }
            return strongest;
        };
        for (const bool dark : {false, true, false}) {
            Theme::instance()->setDark(dark);
            const QColor page = Theme::instance()->background();
            // A tenth of the globe's blue over the page: seen, but faint.
            QTRY_VERIFY(equatorStrength(page) > 4);
            QVERIFY2(equatorStrength(page) < 60, qPrintable(QString::number(equatorStrength(page))));
            QCOMPARE(m_window->grabWindow().pixelColor((origin + QPointF(10, 460)).toPoint()), page);
        }
    }

    void tappingEachTabShowsIt()
    {
        auto *pager = item(QStringLiteral("pager"));
        QVERIFY(pager);
        for (int tab : {1, 2, 0, 2}) {
            const QString name = QStringLiteral("tab%1").arg(tab);
            QVERIFY2(m_driver.click(name), qPrintable(name));
            QTRY_COMPARE(home()->tabIndex(), tab);
            QCOMPARE(pager->property("currentIndex").toInt(), tab);
        }
        QVERIFY(m_driver.click(QStringLiteral("tab2")));  // the current tab again
        QCOMPARE(home()->tabIndex(), 2);
        home()->switchTab(0);  // another page switching to the VPN tab
        QTRY_COMPARE(pager->property("currentIndex").toInt(), 0);
    }

    void draggingOverATabDoesNotChangeIt()
    {
        home()->switchTab(1);
        // The swipe starts once the tools tab is drawn and still, as a hand would start it.
        QQuickItem *tools = m_driver.shown(QStringLiteral("vpnCard"));
        QVERIFY(tools);
        QVERIFY2(!m_driver.atRest(tools).isNull(), "the tools tab");
        // Across the tools tab's heading, where no card would take the press as a tap.
        QTest::mousePress(m_window, Qt::LeftButton, {}, QPoint(300, 30));
        for (int x = 280; x >= 20; x -= 20)
            QTest::mouseMove(m_window, QPoint(x, 30));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, QPoint(20, 30));
        QTest::qWait(100);
        QCOMPARE(home()->tabIndex(), 1);
        QCOMPARE(item(QStringLiteral("pager"))->property("currentIndex").toInt(), 1);
        QCOMPARE(PageStack::instance()->depth(), 1);
    }

    void backOnTheHomeFrameSendsTheWindowToTheBackgroundEachTime()
    {
        const int before = m_moveTaskToBackCalls;
        for (int request = 1; request <= 3; ++request) {
            QTest::keyClick(m_window, Qt::Key_Escape);
            QTRY_COMPARE(m_moveTaskToBackCalls, before + request);
        }
        QCOMPARE(PageStack::instance()->depth(), 1);
    }

    void resizingRescalesWithoutANewCentralController()
    {
        HomeLogic *before = home();
        setStoredChoice(home()->vpn(), QStringLiteral("192.0.2.7:443#3"));
        m_window->resize(720, 1280);
        QTRY_COMPARE(ScaledUnits::instance()->w(), 2.0);
        QCOMPARE(home(), before);
        QCOMPARE(home()->currentNode(), QStringLiteral("192.0.2.7:443#3"));
        m_window->resize(360, 640);
        QTRY_COMPARE(ScaledUnits::instance()->w(), 1.0);
    }

    void aNoticeOverThePageTitleCanBeRead_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void aNoticeOverThePageTitleCanBeRead()
    {
        QFETCH(bool, dark);
        Theme::instance()->setDark(dark);
        home()->switchTab(0);
        QQuickItem *card = showStillNotice(m_driver, QStringLiteral("Saved"));
        QVERIFY(card);

        // What is on screen after the next frame: the card lies over the VPN tab's title,
        // and nothing of the title shows anywhere on the card but in the notice's own letters.
        const QImage frame = nextFrame(m_window);
        QVERIFY(!frame.isNull());
        const qreal scale = frame.devicePixelRatio();
        const QRectF letters = stillNoticeLetters(m_driver);
        const QRectF inside
            = card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).adjusted(15, 1, -15, -1);
        QQuickItem *title = findQuickItem(item(QStringLiteral("appBar")), QStringLiteral("title"));
        QVERIFY(inside.intersects(title->mapRectToScene(title->boundingRect())));
        const QColor cardColour = Theme::instance()->card();
        int showingThrough = 0;
        for (int y = int(inside.top()); y < int(inside.bottom()); ++y)
            for (int x = int(inside.left()); x < int(inside.right()); ++x)
                if (!letters.adjusted(-2, -2, 2, 2).contains(x, y)
                    && frame.pixelColor(x * scale, y * scale) != cardColour)
                    ++showingThrough;
        QCOMPARE(showingThrough, 0);

        QVERIFY(endStillNotice());
        Theme::instance()->setDark(false);
    }

    // The tools tab's VPN card switches to the VPN tab: the page and the bottom bar's mark
    // both move there, as if the user had pressed the bar.
    void anotherPageSwitchingTheTabMovesTheBarsMark()
    {
        QVERIFY(m_driver.click(QStringLiteral("tab1")));
        QTRY_VERIFY(item(QStringLiteral("tab1"))->property("active").toBool());
        QVERIFY(m_driver.click(QStringLiteral("vpnCard")));
        QTRY_COMPARE(item(QStringLiteral("pager"))->property("currentIndex").toInt(), 0);
        QTRY_VERIFY(item(QStringLiteral("tab0"))->property("active").toBool());
        QVERIFY(!item(QStringLiteral("tab1"))->property("active").toBool());
        QVERIFY(!item(QStringLiteral("tab2"))->property("active").toBool());
    }
};

QTEST_MAIN(TestHomeFrame)
#include "tst_home_frame.moc"
