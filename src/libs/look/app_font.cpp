#include "look/app_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

#include "base/debug_log.h"

bool loadAppFont()
{
    static const bool loaded = [] {
        // Given as data that points into the program's resources: from a resource path, Qt
        // would read the whole file once for the font database and once more for FreeType.
        const QResource resource(QStringLiteral(":/Velmora/assets/fonts/Montserrat-Regular.ttf"));
        const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size())
            : resource.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(data);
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
