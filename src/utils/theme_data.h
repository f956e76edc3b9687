#pragma once
#include <QColor>
#include <QString>

#include "text_style.h"

// The text styles of a theme, named after the toolkit type scale they replace.
struct TextStyles {
    TextStyle displayLarge;
    TextStyle displayMedium;
    TextStyle displaySmall;
    TextStyle headlineLarge;
    TextStyle headlineMedium;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle labelLarge;
    TextStyle labelMedium;
    TextStyle labelSmall;
};

// Every value of one visual theme.
struct ThemeData {
    bool dark;
    QString fontFamily;
    QColor primary;
    QColor background;  // page (scaffold) background
    QColor card;
    QColor divider;
    QColor secondaryHeader;
    QColor unselectedControl;  // check boxes, radio buttons
    QColor icon;               // general and primary icons
    QColor appBarBackground;
    QColor appBarIcon;
    int appBarElevation;
    QColor tabUnselectedLabel;
    QColor floatingButton;
    QColor cursor;
    QColor text;
    bool compactDensity;
    TextStyles styles;
};
