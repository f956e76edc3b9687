#include "app_icon_provider.h"

#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QUrl>

namespace {
constexpr int defaultSize = 32;

QIcon iconFor(const QString &icon)
{
    if (QFileInfo(icon).isAbsolute())
        return QFileInfo(icon).isFile() ? QIcon(icon) : QIcon();
    // A theme name is a plain file name: anything with a folder in it is no icon of a theme.
    if (icon.contains(u'/'))
        return {};
    QIcon themed = QIcon::fromTheme(icon);
    if (!themed.isNull())
        return themed;
    for (const QString &folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                           QStringLiteral("pixmaps"), QStandardPaths::LocateDirectory))
        for (const char *suffix : {".png", ".svg", ".xpm"})
            if (const QString path = folder + u'/' + icon + QLatin1String(suffix); QFileInfo(path).isFile())
                return QIcon(path);
    return {};
}
}  // namespace

AppIconProvider::AppIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
    // Without a desktop's theme (a bare X session, say) icons are still found where every
    // theme falls back to: hicolor, as the icon theme rules say.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    // And in the data folders' icons/, where the desktop's platform plugin does not say so.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                           QStandardPaths::LocateDirectory))
        if (!paths.contains(folder))
            paths << folder;
    QIcon::setThemeSearchPaths(paths);
}

QPixmap AppIconProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QSize wanted = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize.boundedTo(QSize(256, 256))
                                                                             : QSize(defaultSize, defaultSize);
    const QIcon icon = iconFor(QUrl::fromPercentEncoding(id.toLatin1()));
    QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(wanted);
    if (pixmap.isNull()) {
        pixmap = QPixmap(wanted);
        pixmap.fill(Qt::transparent);
    }
    if (size)
        *size = pixmap.size();
    return pixmap;
}
