/*
 * Builds the light and the dark ThemeData as plain values, with no state kept between calls. Each
 * function picks its text colour first, then uses it for the text field and hands it to
 * textStyles(), which makes the type scale both themes share. The other colours are written out in
 * each function, so a change in one theme does not reach the other.
 */
#include "custom_theme.h"

#include "look/app_font.h"

namespace {
QColor withOpacity(QRgb rgb, qreal opacity)
{
    QColor colour = QColor::fromRgb(rgb);
    colour.setAlphaF(opacity);
    return colour;
}

// The two themes start from the 2018 type scale in its white-text variant and replace
// thirteen styles with plain ones: the theme's text colour and a size. Headline large and
// label medium keep the scale's own size and white-text colour.
TextStyles textStyles(const QColor &text)
{
    // Size and colour vary by style and theme, the family does not. The colour is captured by
    // reference, which holds because the lambda is used only inside this function.
    const auto plain = [&text](int size) { return TextStyle{size, text, appFontFamily}; };
    // Designated initialisers have to follow the order in which TextStyles declares its members,
    // so a new style goes in at its declared place. The two styles that do not use plain() come
    // out the same in both themes.
    return TextStyles{
        .displayLarge = plain(96),
        .displayMedium = plain(60),
        .displaySmall = plain(48),
        .headlineLarge = TextStyle{40, withOpacity(0xFFFFFFFF, 0.7), appFontFamily},
        .headlineMedium = plain(34),
        .headlineSmall = plain(24),
        .titleLarge = plain(20),
        .titleMedium = plain(16),
        .titleSmall = plain(14),
        .bodyLarge = plain(16),
        .bodyMedium = plain(14),
        .bodySmall = plain(12),
        .labelLarge = plain(16),  // 16, not the 14 of the standard scale
        .labelMedium = TextStyle{11, QColor::fromRgba(0xFFFFFFFF), appFontFamily},
        .labelSmall = plain(10),
    };
}
}  // namespace

ThemeData customLightTheme()
{
    // The same shade is written out again for the secondary header, the icons, the floating button
    // and the unselected tab label; changing it here moves only the text field and the type scale.
    const QColor text = QColor::fromRgba(0xFF1F1F1F);
    // The literals are alpha first, then red, green and blue. The alpha matters for three of them:
    // 0x66 is 102 of 255, a 40 percent scrim; 0xCC is 204, an 80 percent loading background; 0x33
    // is 51, a 20 percent tint. They need fromRgba, since fromRgb would ignore that byte and make
    // them opaque.
    return ThemeData{
        .dark = false,
        .fontFamily = appFontFamily,
        .primary = QColor::fromRgba(0xFF6622CC),
        .background = QColor::fromRgba(0xFFFFFFFF),
        .card = QColor::fromRgba(0xFFECECEC),
        .divider = QColor::fromRgba(0xFF9E9E9E),
        .secondaryHeader = QColor::fromRgba(0xFF1F1F1F),
        .unselectedControl = QColor::fromRgba(0xFF717D88),
        .icon = QColor::fromRgba(0xFF1F1F1F),
        .appBarBackground = QColor::fromRgba(0xFFFFFFFF),
        .appBarIcon = QColor::fromRgba(0xFF1F1F1F),
        .appBarElevation = 0,
        .tabUnselectedLabel = withOpacity(0xFF1F1F1F, 0.5),
        .floatingButton = QColor::fromRgba(0xFF1F1F1F),
        .cursor = QColor::fromRgba(0xFF2570FC),
        .text = text,
        .onFill = QColor::fromRgba(0xFFFFFFFF),
        .outline = QColor::fromRgba(0xFF000000),
        .mutedText = QColor::fromRgba(0xFF808080),
        .textPanel = QColor::fromRgba(0xFF636369),
        .textPanelLink = QColor::fromRgba(0xFF9ECBFF),
        .encryptButton = QColor::fromRgba(0xFF858585),
        .encryptButtonText = QColor::fromRgba(0xFFEBEBEB),
        .decryptButton = QColor::fromRgba(0xFFCCCCCC),
        .decryptButtonText = QColor::fromRgba(0xFF1D252C),
        .selectionMark = QColor::fromRgba(0xFF2570FC),
        .danger = QColor::fromRgba(0xFFF44336),
        .warning = QColor::fromRgba(0xFFF5A623),
        .shade = QColor::fromRgba(0xFF000000),
        .scrim = QColor::fromRgba(0x66000000),
        .loadingBackground = QColor::fromRgba(0xCC000000),
        .noticeTint = QColor::fromRgba(0x339E9E9E),
        .focusRing = QColor::fromRgba(0xFF1A73E8),
        .compactDensity = true,
        .styles = textStyles(text),
    };
}

// Primary, button, text panel, danger, warning and scrim colours repeat the light theme's values,
// so a change meant for both themes has to be made in both functions.
ThemeData customDarkTheme()
{
    const QColor text = QColor::fromRgba(0xFFBEBEBE);
    // The divider is translucent here, unlike the light theme's solid grey, so its look depends on
    // what lies beneath: over the black background 0xBE (190) at 0.6 shows as about 114, and over
    // a card it is a little lighter.
    return ThemeData{
        .dark = true,
        .fontFamily = appFontFamily,
        .primary = QColor::fromRgba(0xFF6622CC),
        .background = QColor::fromRgba(0xFF000000),
        .card = QColor::fromRgba(0xFF232026),
        .divider = withOpacity(0xFFBEBEBE, 0.6),
        .secondaryHeader = QColor::fromRgba(0xFFBEBEBE),
        .unselectedControl = QColor::fromRgba(0xFF717D88),
        .icon = QColor::fromRgba(0xFFBEBEBE),
        .appBarBackground = QColor::fromRgba(0xFF000000),
        .appBarIcon = QColor::fromRgba(0xFFBEBEBE),
        .appBarElevation = 0,
        .tabUnselectedLabel = withOpacity(0xFFBEBEBE, 0.7),
        .floatingButton = QColor::fromRgba(0xFFBEBEBE),
        .cursor = QColor::fromRgba(0xFF6949C7),
        .text = text,
        .onFill = QColor::fromRgba(0xFFFFFFFF),
        .outline = QColor::fromRgba(0xFFFFFFFF),
        .mutedText = QColor::fromRgba(0xFF808080),
        .textPanel = QColor::fromRgba(0xFF636369),
        .textPanelLink = QColor::fromRgba(0xFF9ECBFF),
        .encryptButton = QColor::fromRgba(0xFF858585),
        .encryptButtonText = QColor::fromRgba(0xFFEBEBEB),
        .decryptButton = QColor::fromRgba(0xFFCCCCCC),
        .decryptButtonText = QColor::fromRgba(0xFF1D252C),
        .selectionMark = QColor::fromRgba(0xFF2570FC),
        .danger = QColor::fromRgba(0xFFF44336),
        .warning = QColor::fromRgba(0xFFF5A623),
        .shade = QColor::fromRgba(0xFF000000),
        .scrim = QColor::fromRgba(0x66000000),
        .loadingBackground = QColor::fromRgba(0xCC000000),
        .noticeTint = QColor::fromRgba(0x339E9E9E),
        .focusRing = QColor::fromRgba(0xFF8AB4F8),
        .compactDensity = true,  // the platform's adaptive density is compact on a desktop
        .styles = textStyles(text),
    };
}
