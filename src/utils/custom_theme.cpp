#include "custom_theme.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

#include "app_instance.h"
#include "app_settings.h"

namespace {
QColor withOpacity(QRgb rgb, qreal opacity)
{
    QColor colour = QColor::fromRgb(rgb);
    colour.setAlphaF(opacity);
    return colour;
}

bool systemPaletteIsDark()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}
}  // namespace

ThemeData customLightTheme()
{
    return ThemeData{
        .dark = false,
        .primary = QColor::fromRgba(0xFF6622CC),
        .background = QColor::fromRgba(0xFFFFFFFF),
        .card = QColor::fromRgba(0xFFECECEC),
        .divider = QColor::fromRgba(0xFF9E9E9E),
        .secondaryHeader = QColor::fromRgba(0xFF1F1F1F),
        .unselectedControl = QColor::fromRgba(0xFF717D88),
        .icon = QColor::fromRgba(0xFF1F1F1F),
        .appBarBackground = QColor::fromRgba(0xFFFFFFFF),
        .appBarIcon = QColor::fromRgba(0xFF1F1F1F),
        .tabUnselectedLabel = withOpacity(0xFF1F1F1F, 0.5),
        .floatingButton = QColor::fromRgba(0xFF1F1F1F),
        .cursor = QColor::fromRgba(0xFF2570FC),
        .text = QColor::fromRgba(0xFF1F1F1F),
    };
}

ThemeData customDarkTheme()
{
    return ThemeData{
        .dark = true,
        .primary = QColor::fromRgba(0xFF6622CC),
        .background = QColor::fromRgba(0xFF000000),
        .card = QColor::fromRgba(0xFF232026),
        .divider = withOpacity(0xFFBEBEBE, 0.6),
        .secondaryHeader = QColor::fromRgba(0xFFBEBEBE),
        .unselectedControl = QColor::fromRgba(0xFF717D88),
        .icon = QColor::fromRgba(0xFFBEBEBE),
        .appBarBackground = QColor::fromRgba(0xFF000000),
        .appBarIcon = QColor::fromRgba(0xFFBEBEBE),
        .tabUnselectedLabel = withOpacity(0xFFBEBEBE, 0.7),
        .floatingButton = QColor::fromRgba(0xFFBEBEBE),
        .cursor = QColor::fromRgba(0xFF6949C7),
        .text = QColor::fromRgba(0xFFBEBEBE),
    };
}

Theme::Theme(QObject *parent)
    : QObject(parent)
    , m_data(customLightTheme())
{
}

Theme *Theme::instance()
{
    return appInstance<Theme>();
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    auto *theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::setDark(bool dark)
{
    if (dark == m_data.dark)
        return;
    m_data = dark ? customDarkTheme() : customLightTheme();
    emit changed();
}

void Theme::followSystem()
{
    const QString forced = AppSettings::instance().colorScheme();
    if (forced == u"dark" || forced == u"light") {
        setDark(forced == u"dark");
        return;
    }
    setDark(systemPaletteIsDark());
    connect(qGuiApp, &QGuiApplication::paletteChanged, this, [this] { setDark(systemPaletteIsDark()); });
}
