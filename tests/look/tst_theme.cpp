/*
 * Checks the theme's colours, text styles and font, and how its dark flag follows the desktop
 * portal, the application palette and a stored setting. The value checks flip a Theme with setDark
 * and mostly read it by property name, as QML does. The checks of following put a FakePortal and a
 * PortalAppearance on separate connections of a PrivateBus and wait for portalAnswered before they
 * look at the result. The palette belongs to the whole process: setPaletteDark changes it and
 * cleanup makes it light again after each test. The settings are shared too, so
 * settingFixesTheScheme clears its key at the end.
 */
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPalette>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <cmath>

#include "base/app_settings.h"
#include "custom_theme.h"
#include "fake_portal.h"
#include "look/app_font.h"
#include "platform/linux/portal_appearance.h"
#include "private_bus.h"
#include "qml_references.h"

namespace {
// Changes only the Window colour of a copy of the current palette and installs the copy. The tests
// below therefore expect a palette to be judged dark or light by its window background: 0x20 is
// close to black, 0xF0 close to white.
void setPaletteDark(bool dark)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
    QGuiApplication::setPalette(palette);
}

// fromRgba keeps the alpha byte, which QColor's own constructor from a QRgb ignores. QColor's
// comparison includes alpha, so 0xFF000000 matches only an opaque black.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}
}  // namespace

// The two themes as pages read them, the font they use, and how the active one follows
// the desktop's appearance.
class ThemeTest : public QObject
{
    Q_OBJECT

private slots:
    // Every colour and text style a page binds to exists, with a usable value, in both
    // themes: a name that does not exist would silently draw nothing in QML.
    void everyThemeValueAPageBindsToExistsInBothThemes()
    {
        const QSet<QString> names = namesReadFrom(QStringLiteral("Theme"));
        // An empty set would let the loops below pass without checking a single value.
        QVERIFY(names.contains(QStringLiteral("background")));  // the pages were read

        Theme theme(nullptr);
        for (const bool dark : {false, true}) {
            theme.setDark(dark);
            for (const QString &name : std::as_const(names)) {
                // property() gives an invalid QVariant for a name the object does not have, which
                // is how a misspelt binding shows up here.
                const QVariant value = theme.property(name.toLatin1());
                QVERIFY2(value.isValid(), qPrintable(name));
                // A property can exist and still hold a default-made QColor, which is invalid; the
                // check above would let that through.
                if (value.metaType() == QMetaType::fromType<QColor>())
                    QVERIFY2(value.value<QColor>().isValid(), qPrintable(name));
                if (value.metaType() == QMetaType::fromType<TextStyle>())
                    QVERIFY2(value.value<TextStyle>().pixelSize > 0, qPrintable(name));
            }
        }
    }

    // Text must stay readable on the page and on cards in both themes (WCAG's 4.5:1).
    void textContrastsWithWhatItIsDrawnOn()
    {
        // Relative luminance, 0 for black and 1 for white: each sRGB channel is made linear, then
        // weighted by how bright the eye finds it. The grey 0xBEBEBE has channels of 0.745, which
        // become about 0.515.
        const auto luminance = [](QColor colour) {
            const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
                + 0.0722 * channel(colour.blueF());
        };
        Theme theme(nullptr);
        for (const bool dark : {false, true}) {
            theme.setDark(dark);
            for (const QColor surface : {theme.background(), theme.card()}) {
                const double a = luminance(theme.text()), b = luminance(surface);
                // Taking the larger value as the numerator makes one formula serve light text on
                // dark and dark text on light. The dark theme's 0xBEBEBE on black gives (0.515 +
                // 0.05) / (0 + 0.05), about 11.3; the light theme's 0x1F1F1F on white gives about
                // 16.5.
                const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
                QVERIFY2(ratio >= 4.5,
                         qPrintable(QStringLiteral("%1 theme: %2").arg(dark ? "dark" : "light").arg(ratio)));
            }
        }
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
        // The first of each pair is the Theme property's exact name, as textStyles() passes it
        // straight to property(), and it names the row in the test's output too.
        const QList<std::pair<const char *, int>> styles{
            {"displayLarge", 96},  {"displayMedium", 60}, {"displaySmall", 48}, {"headlineMedium", 34},
            {"headlineSmall", 24}, {"titleLarge", 20},    {"titleMedium", 16},  {"titleSmall", 14},
            {"bodyLarge", 16},     {"bodyMedium", 14},    {"bodySmall", 12},    {"labelLarge", 16},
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
            const auto textStyle = theme.property(style).value<TextStyle>();
            QCOMPARE(textStyle.pixelSize, size);
            // Compared with the theme's own text colour, so a style that kept its light colour
            // after setDark(true) would fail.
            QCOMPARE(textStyle.color, theme.text());
            QCOMPARE(textStyle.font().family(), QStringLiteral("Montserrat"));
            // QFont::pixelSize() is -1 for a font sized in points, so this also holds font() to
            // sizing in pixels, whatever the screen's resolution.
            QCOMPARE(textStyle.font().pixelSize(), size);
        }
    }

    void montserratIsTheApplicationFont()
    {
        QVERIFY(loadAppFont());
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Montserrat")));
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Montserrat"));
        // The ":/" path is a Qt resource, so the licence text has to be compiled into the program
        // along with the font.
        QFile licence(QStringLiteral(":/Velmora/assets/fonts/OFL.txt"));
        QVERIFY(licence.open(QIODevice::ReadOnly));
        const QByteArray text = licence.readAll();
        QVERIFY(text.contains("SIL OPEN FONT LICENSE Version 1.1"));
        QVERIFY(text.contains("Montserrat"));
    }

    // The Chinese texts every language shows ("网址导航") are drawn in the CJK font the
    // package recommends, named as Montserrat's substitute, not in empty boxes.
    void chineseTextsFallBackToTheRecommendedFont()
    {
        // Loaded here as well, so that this test can run alone. In a full run this is a repeated
        // call, which must also return true.
        QVERIFY(loadAppFont());
        QStringList expected;  // Qt keeps substitutes in lower case
        for (const QString &family : cjkFallbackFamilies)
            expected << family.toLower();
        // Only the head of the list is compared: the recommended families must come first and in
        // this order, while other substitutes may follow them.
        QCOMPARE(QFont::substitutes(appFontFamily).mid(0, expected.size()), expected);
        // The layout does the real shaping, fallback included. It yields glyph runs only for lines
        // made between beginLayout() and endLayout().
        QTextLayout layout(QStringLiteral("网址导航"), QFont(appFontFamily, 14));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        for (const QGlyphRun &run : runs) {
            // The run's raw font is the one the glyphs were really taken from after fallback, not
            // the Montserrat that was asked for.
            QVERIFY2(cjkFallbackFamilies.contains(run.rawFont().familyName()), qPrintable(run.rawFont().familyName()));
            for (const quint32 glyph : run.glyphIndexes())
                QVERIFY(glyph != 0);  // 0 is the empty box
        }
    }

    void startsFromThePortalOrThePalette_data()
    {
        // The portal's numbers are 1 for dark, 2 for light and 0 for no preference. In the rows
        // without a portal the number is not used, and the palette alone decides.
        QTest::addColumn<bool>("portal");
        QTest::addColumn<uint>("colorScheme");
        QTest::addColumn<bool>("paletteDark");
        QTest::addColumn<bool>("expectedDark");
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
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        // Declared after the bus, so it is destroyed before it; it stays empty in the rows without
        // a portal. It must be registered before PortalAppearance is made, or the first question
        // could find nobody to answer.
        std::unique_ptr<FakePortal> fake;
        if (portal) {
            fake = std::make_unique<FakePortal>(bus.connect("portal"), colorScheme);
            QVERIFY(fake->isRegistered());
        }
        setPaletteDark(paletteDark);
        PortalAppearance appearance(bus.connect("program"));
        QSignalSpy answered(&appearance, &PortalAppearance::portalAnswered);
        // This wait is the same in the rows without a portal, so portalAnswered has to be emitted
        // when the question fails too.
        QVERIFY(answered.wait());
        QCOMPARE(appearance.isDark(), expectedDark);
    }

    void switchesWhileRunning()
    {
        PrivateBus bus;
        FakePortal portal(bus.connect("portal"), PortalAppearance::PreferLight);
        QVERIFY(portal.isRegistered());
        setPaletteDark(false);
        PortalAppearance appearance(bus.connect("program"));
        Theme theme(nullptr);
        theme.follow(&appearance);
        QSignalSpy answered(&appearance, &PortalAppearance::portalAnswered);
        QVERIFY(answered.wait());
        QVERIFY(!theme.isDark());

        portal.setColorScheme(PortalAppearance::PreferDark);
        // The portal's change travels over the bus and needs the event loop, hence the retrying
        // check. The palette changes further down are checked at once, since they happen inside
        // this process.
        QTRY_VERIFY(theme.isDark());
        QCOMPARE(theme.background(), argb(0xFF000000));
        QCOMPARE(theme.text(), argb(0xFFBEBEBE));

        portal.setColorScheme(PortalAppearance::PreferLight);
        QTRY_VERIFY(!theme.isDark());
        QCOMPARE(theme.background(), argb(0xFFFFFFFF));
        QCOMPARE(theme.text(), argb(0xFF1F1F1F));

        // With no preference the palette decides, and its changes count from then on.
        setPaletteDark(true);
        // The portal still says light, so a dark palette must not show through.
        QVERIFY(!theme.isDark());
        portal.setColorScheme(PortalAppearance::NoPreference);
        QTRY_VERIFY(theme.isDark());
        setPaletteDark(false);
        QVERIFY(!theme.isDark());
    }

    void settingFixesTheScheme_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("paletteDark");
        QTest::addColumn<bool>("expectedDark");
        // In both rows the palette contradicts the setting, so a theme that went by the palette
        // would fail.
        QTest::newRow("dark over light palette") << "dark" << false << true;
        QTest::newRow("light over dark palette") << "light" << true << false;
    }
    void settingFixesTheScheme()
    {
        QFETCH(QString, setting);
        QFETCH(bool, paletteDark);
        QFETCH(bool, expectedDark);
        setPaletteDark(paletteDark);
        // Stored before followSystem(), which is to find the fixed scheme when it is called.
        AppSettings::instance().set(AppSettings::Key::ColorScheme, setting);
        Theme theme(nullptr);
        theme.followSystem();
        QCOMPARE(theme.isDark(), expectedDark);
        // A fixed scheme ignores the palette for the rest of the run.
        setPaletteDark(!paletteDark);
        QCOMPARE(theme.isDark(), expectedDark);
        AppSettings::instance().set(AppSettings::Key::ColorScheme, QString());
    }

    // Qt Test calls this after every test function and data row, also after a failed one, so a
    // dark palette does not leak into the next.
    void cleanup() { setPaletteDark(false); }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
