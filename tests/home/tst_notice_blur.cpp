// The notice's blur as a desktop with a graphics driver draws it: the program's window on an
// X server of the test's own, through OpenGL (Mesa's software rasteriser). What lies behind a
// notice must be blurred past reading, as a Gaussian of standard deviation 7 blurs it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include "app_locale.h"
#include "base/app_settings.h"
#include "fake_tunnel_service.h"
#include "program_window.h"
#include "quick_items.h"
#include "still_notice.h"
#include "theme.h"
#include "virtual_display.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
// The largest step in brightness between two neighbouring pixels of `area`, leaving out
// `except`: text shows as sharp steps, a strong blur leaves only gentle slopes.
int sharpestStep(const QImage &frame, const QRect &area, const QRect &except)
{
    int sharpest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x < area.right(); ++x)
            if (!except.contains(x, y) && !except.contains(x + 1, y))
                sharpest = std::max(sharpest, std::abs(qGray(frame.pixel(x, y)) - qGray(frame.pixel(x + 1, y))));
    return sharpest;
}
}  // namespace

class TestNoticeBlur : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

    QQuickItem *item(const QString &name) { return m_driver.item(name); }

private slots:
    void initTestCase()
    {
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_service.socketPath());
        AppLocale::instance()->install();
        m_window = startProgramWindow(m_engine, m_driver);
        QVERIFY(m_window);
        QCOMPARE(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    }

    void theTitleBehindANoticeCannotBeRead_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theTitleBehindANoticeCannotBeRead()
    {
        QFETCH(bool, dark);
        Theme::instance()->setDark(dark);
        home()->switchTab(0);
        QQuickItem *title = findQuickItem(item(QStringLiteral("appBar")), QStringLiteral("title"));
        QVERIFY(title);
        const QRect titleArea = title->mapRectToScene(title->boundingRect()).toAlignedRect();

        // Without a notice the title is sharp text: the measure sees it.
        QVERIFY2(sharpestStep(nextFrame(m_window), titleArea, {}) > 60, "the title is not drawn");

        QQuickItem *card = showStillNotice(m_driver, QStringLiteral("Saved"));
        QVERIFY(card);
        QTRY_VERIFY(findQuickItem(card, QStringLiteral("noticeGaussian")));
        const QImage frame = nextFrame(m_window);
        QVERIFY(!frame.isNull());
        if (const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR"); !folder.isEmpty())
            QVERIFY(
                frame.save(folder + (dark ? QStringLiteral("/notice-dark.png") : QStringLiteral("/notice-light.png"))));
        const QRect letters = stillNoticeLetters(m_driver).toAlignedRect().adjusted(-3, -3, 3, 3);
        const QRect behindCard = titleArea.intersected(
            card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).toAlignedRect().adjusted(16, 2, -16, -2));
        QVERIFY(!behindCard.isEmpty());
        const int sharpest = sharpestStep(frame, behindCard, letters);
        // Measured: 3 under this blur, 67 under the weaker one it replaced.
        QVERIFY2(sharpest <= 12, qPrintable(QStringLiteral("a step of %1 shows through the notice").arg(sharpest)));
    }

    void cleanup()
    {
        QVERIFY(endStillNotice());
        Theme::instance()->setDark(false);
    }
};

int main(int argc, char *argv[])
{
    // The display comes before the application, which connects to it.
    VirtualDisplay display;
    if (!drawOnVirtualDisplay(display))
        return 1;
    QGuiApplication app(argc, argv);
    TestNoticeBlur test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notice_blur.moc"
