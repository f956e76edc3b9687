/*
 * Registers the bundled font file once per process and, on each call after a successful load, puts
 * its family into the application font.
 */
#include "look/app_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include "base/debug_log.h"

bool loadAppFont()
{
    // A static initialiser runs only once, so a failed load is not retried: later calls return the
    // same false.
    static const bool loaded = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/Velmora/assets/fonts/Montserrat-Regular.ttf"));
        if (id < 0) {
            debugLog(QStringLiteral("could not load the Montserrat font; using the system font"));
            return false;
        }
        // Wherever a text asks for Montserrat, also the QML pages' own font.family.
        QFont::insertSubstitutions(appFontFamily, cjkFallbackFamilies);
        return true;
    }();
    if (loaded) {
        QFont font = QGuiApplication::font();
        font.setFamily(appFontFamily);
        QGuiApplication::setFont(font);
    }
    return loaded;
}
