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
    QColor onFill;         // text and icons on a filled colour (primary, panels, buttons)
    QColor outline;        // the key editor's outlined fields: border and text
    QColor mutedText;      // secondary lines: a message's date
    QColor textPanel;      // the dark panel behind free text (chat input and result, mail body)
    QColor textPanelLink;  // links on that panel
    QColor encryptButton;
    QColor encryptButtonText;
    QColor decryptButton;
    QColor decryptButtonText;
    QColor selectionMark;      // the mark of the chosen server
    QColor danger;             // destructive actions (sign out)
    QColor warning;            // warning symbols in dialogs
    QColor shade;              // laid over a pressed surface, faint outlines
    QColor scrim;              // behind a modal dialog
    QColor loadingBackground;  // the loading indicator's box
    QColor noticeTint;         // over the blur behind a notice
    QColor focusRing;          // around the control the keyboard's focus is on
    bool compactDensity;
    TextStyles styles;
};
