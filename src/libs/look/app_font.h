#pragma once
#include <QString>

// The font family of both themes.
inline const QString appFontFamily = QStringLiteral("Montserrat");

// Adds the shipped Montserrat Regular to the font database and makes it the application
// font. Scripts it lacks (Chinese, Japanese, Korean, Persian, Cyrillic beyond it) fall
// back to the system's fonts glyph by glyph. Safe to call more than once.
bool loadAppFont();
