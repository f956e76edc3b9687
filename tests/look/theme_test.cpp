/*
 * Checks Theme in two ways. The first tests set the scheme by hand and compare colours, text
 * styles and the font with fixed tables. The later ones let the scheme come from outside: a
 * FakePortal and a SystemAppearance meet on a PrivateBus, the portal's answer and the application
 * palette together decide isDark(), and a Theme follows that or a stored setting. The palette and
 * the settings are shared by the whole process, so each test sets what it depends on before it
 * builds the objects that read it.
 */
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include "app_font.h"
#include "app_settings.h"
#include "custom_theme.h"
#include "fake_portal.h"
#include "private_bus.h"
#include "system_appearance.h"

namespace {
void setPaletteDark(bool dark)
{
    // Starts from the current palette and changes only the window colour, grey 0x20 for dark and
    // 0xF0 for light. The palette belongs to the application, so the change outlasts the calling
    // test unless it is set again.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
    QGuiApplication::setPalette(palette);
}

QColor argb(QRgb value)
{
    // fromRgba() keeps the alpha byte, which the QColor constructor for a QRgb would replace with
    // 255: the dark divider 0x99BEBEBE stays at alpha 153.
    return QColor::fromRgba(value);
}
}  // namespace

// The two themes as pages read them, the font they use, and how the active one follows
// the desktop's appearance.
class ThemeTest : public QObject
{
    Q_OBJECT

private slots:
    void colours_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("primary") << QByteArray("primary") << argb(0xFF6622CC) << argb(0xFF6622CC);
        QTest::newRow("background") << QByteArray("background") << argb(0xFFFFFFFF) << argb(0xFF000000);
        QTest::newRow("card") << QByteArray("card") << argb(0xFFECECEC) << argb(0xFF232026);
        QTest::newRow("divider") << QByteArray("divider") << argb(0xFF9E9E9E) << argb(0x99BEBEBE);
        QTest::newRow("secondaryHeader") << QByteArray("secondaryHeader") << argb(0xFF1F1F1F) << argb(0xFFBEBEBE);
        QTest::newRow("unselectedControl") << QByteArray("unselectedControl") << argb(0xFF717D88) << argb(0xFF717D88);
        QTest::newRow("icon") << QByteArray("icon") << argb(0xFF1F1F1F) << argb(0xFFBEBEBE);
        QTest::newRow("appBarBackground") << QByteArray("appBarBackground") << argb(0xFFFFFFFF) << argb(0xFF000000);
        QTest::newRow("appBarIcon") << QByteArray("appBarIcon") << argb(0xFF1F1F1F) << argb(0xFFBEBEBE);
        QTest::newRow("tabUnselectedLabel") << QByteArray("tabUnselectedLabel") << argb(0x801F1F1F) << argb(0xB3BEBEBE);
        QTest::newRow("floatingButton") << QByteArray("floatingButton") << argb(0xFF1F1F1F) << argb(0xFFBEBEBE);
        QTest::newRow("cursor") << QByteArray("cursor") << argb(0xFF2570FC) << argb(0xFF6949C7);
        QTest::newRow("text") << QByteArray("text") << argb(0xFF1F1F1F) << argb(0xFFBEBEBE);
    }
    void colours()
    {
        QFETCH(QByteArray, property);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        // One object is switched rather than two built, so in rows whose colours differ the second
        // comparison also proves that setDark() changes what the property returns.
        Theme theme(nullptr);
        theme.setDark(false);
        QCOMPARE(theme.property(property).value<QColor>().rgba(), light.rgba());
        theme.setDark(true);
        QCOMPARE(theme.property(property).value<QColor>().rgba(), dark.rgba());
    }

    void fixedValues()
    {
        for (const ThemeData &data : {customLightTheme(), customDarkTheme()}) {
            QCOMPARE(data.appBarElevation, 0);
            QVERIFY(data.compactDensity);
            QCOMPARE(data.fontFamily, QStringLiteral("Montserrat"));
        }
        QVERIFY(!customLightTheme().dark);
        QVERIFY(customDarkTheme().dark);
    }

    void textStyles_data()
    {
        QTest::addColumn<QByteArray>("style");
        QTest::addColumn<int>("size");
        const QList<std::pair<const char *, int>> styles{
            {"displayLarge", 96}, {"displayMedium", 60}, {"displaySmall", 48}, {"headlineMedium", 34},
            {"headlineSmall", 24}, {"titleLarge", 20},   {"titleMedium", 16},  {"titleSmall", 14},
            {"bodyLarge", 16},    {"bodyMedium", 14},    {"bodySmall", 12},    {"labelLarge", 16},
            {"labelSmall", 10}};
        for (const auto &[style, size] : styles)
            QTest::newRow(style) << QByteArray(style) << size;
    }
    void textStyles()
    {
        QFETCH(QByteArray, style);
        QFETCH(int, size);
        Theme theme(nullptr);
        for (const bool dark : {false, true}) {
            theme.setDark(dark);
            // Read again after each setDark(), since value() hands out a copy that wouldn't follow
            // the switch. The size must stay the same in both schemes while the colour follows the
            // theme's text.
            const auto textStyle = theme.property(style).value<TextStyle>();
            QCOMPARE(textStyle.pixelSize, size);
            QCOMPARE(textStyle.color, theme.text());
            // family() gives the family asked for, not the one the system found, so this check
            // doesn't need the font to be loaded.
            QCOMPARE(textStyle.font().family(), QStringLiteral("Montserrat"));
            QCOMPARE(textStyle.font().pixelSize(), size);
        }
    }

    void montserratIsTheApplicationFont()
    {
        QVERIFY(loadAppFont());
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Montserrat")));
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Montserrat"));
        QFile licence(QStringLiteral(":/Velmora/assets/fonts/OFL.txt"));
        QVERIFY(licence.open(QIODevice::ReadOnly));
        const QByteArray text = licence.readAll();
        QVERIFY(text.contains("SIL OPEN FONT LICENSE Version 1.1"));
        QVERIFY(text.contains("Montserrat"));
    }

    void startsFromThePortalOrThePalette_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<uint>("colorScheme");
        QTest::addColumn<bool>("paletteDark");
        QTest::addColumn<bool>("expectedDark");
        // Scheme 1 asks for dark, 2 for light, and 0 leaves it to the palette. The u suffix
        // matters, as Qt Test checks each value against the type of its column, here uint.
        QTest::newRow("portal dark over light palette") << true << 1u << false << true;
        QTest::newRow("portal light over dark palette") << true << 2u << true << false;
        QTest::newRow("no preference, dark palette") << true << 0u << true << true;
        QTest::newRow("no preference, light palette") << true << 0u << false << false;
        QTest::newRow("no portal, dark palette") << false << 0u << true << true;
        QTest::newRow("no portal, light palette") << false << 0u << false << false;
    }
    void startsFromThePortalOrThePalette()
    {
        QFETCH(bool, portal);
        QFETCH(uint, colorScheme);
        QFETCH(bool, paletteDark);
        QFETCH(bool, expectedDark);
        // Declared first so that it is destroyed last: the portal and the appearance object go
        // before their connections are closed and the daemon stops.
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        std::unique_ptr<FakePortal> fake;
        if (portal) {
            // The portal takes its name before the appearance object is built, and on a connection
            // of its own, so question and answer really cross the bus.
            fake = std::make_unique<FakePortal>(bus.connect("portal"), colorScheme);
            QVERIFY(fake->isRegistered());
        }
        setPaletteDark(paletteDark);
        SystemAppearance appearance(bus.connect("program"));
        // The spy attaches after construction, so the test counts on the answer coming later,
        // through the event loop that wait() runs. The same loop serves the fake portal in this
        // process. The signal is expected without a portal too, and isDark() is read only after
        // it.
        QSignalSpy answered(&appearance, &SystemAppearance::portalAnswered);
        QVERIFY(answered.wait());
        QCOMPARE(appearance.isDark(), expectedDark);
    }

    void switchesWhileRunning()
    {
        PrivateBus bus;
        FakePortal portal(bus.connect("portal"), SystemAppearance::PreferLight);
        QVERIFY(portal.isRegistered());
        setPaletteDark(false);
        SystemAppearance appearance(bus.connect("program"));
        Theme theme(nullptr);
        theme.follow(&appearance);
        QSignalSpy answered(&appearance, &SystemAppearance::portalAnswered);
        QVERIFY(answered.wait());
        QVERIFY(!theme.isDark());

        portal.setColorScheme(SystemAppearance::PreferDark);
        // The change crosses the bus, so the check is retried with the event loop running until it
        // holds or times out.
        QTRY_VERIFY(theme.isDark());
        QCOMPARE(theme.background(), argb(0xFF000000));
        QCOMPARE(theme.text(), argb(0xFFBEBEBE));

        portal.setColorScheme(SystemAppearance::PreferLight);
        QTRY_VERIFY(!theme.isDark());
        QCOMPARE(theme.background(), argb(0xFFFFFFFF));
        QCOMPARE(theme.text(), argb(0xFF1F1F1F));

        // With no preference the palette decides, and its changes count from then on.
        setPaletteDark(true);
        // The portal still prefers light here, so the dark palette must not show. Palette changes
        // don't cross the bus and are checked at once, without a retry.
        QVERIFY(!theme.isDark());
        portal.setColorScheme(SystemAppearance::NoPreference);
        QTRY_VERIFY(theme.isDark());
        setPaletteDark(false);
        QVERIFY(!theme.isDark());
    }

    void settingFixesTheScheme_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("paletteDark");
        QTest::addColumn<bool>("expectedDark");
        QTest::newRow("dark over light palette") << "dark" << false << true;
        QTest::newRow("light over dark palette") << "light" << true << false;
    }
    void settingFixesTheScheme()
    {
        QFETCH(QString, setting);
        QFETCH(bool, paletteDark);
        QFETCH(bool, expectedDark);
        setPaletteDark(paletteDark);
        // The setting is stored before followSystem() runs, and each row pits it against the
        // opposite palette, so a theme that started from the palette would fail.
        AppSettings::instance().set(AppSettings::Key::ColorScheme, setting);
        Theme theme(nullptr);
        theme.followSystem();
        QCOMPARE(theme.isDark(), expectedDark);
        // A fixed scheme ignores the palette for the rest of the run.
        setPaletteDark(!paletteDark);
        QCOMPARE(theme.isDark(), expectedDark);
        AppSettings::instance().set(AppSettings::Key::ColorScheme, QString());
    }

    void cleanup()
    {
        // Qt Test calls cleanup() after each test function and data row, even a failed one, so a
        // dark palette isn't carried into the next.
        setPaletteDark(false);
    }
};

// Creates the application object first, which the palette and font calls need, and then runs the
// private slots.
QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
