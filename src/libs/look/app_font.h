#pragma once
#include <QString>
#include <QStringList>

// The font family of both themes.
inline const QString appFontFamily = QStringLiteral("Montserrat");

// The fonts Montserrat falls back to for the Chinese texts shown in every language (and
// Japanese and Korean): those of the packages the Debian package recommends, named
// explicitly rather than left to whatever the system's fallback finds.
inline const QStringList cjkFallbackFamilies{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC"),
                                             QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK KR"),
                                             QStringLiteral("WenQuanYi Micro Hei")};

// Adds the shipped Montserrat Regular to the font database and makes it the application
// font, with cjkFallbackFamilies as its substitutes. Other scripts it lacks (Persian,
// Cyrillic beyond it) fall back to the system's fonts glyph by glyph. Safe to call more
// than once.
bool loadAppFont();
