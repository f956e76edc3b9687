#pragma once
#include "theme.h"
#include "theme_data.h"

// The program's two visual themes; each call builds a fresh one. Theme (theme.h) holds
// the active one for the pages.
ThemeData customLightTheme();
ThemeData customDarkTheme();
