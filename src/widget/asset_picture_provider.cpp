/*
 * Checks the name and its extension, asks the reader for the picture's size, then decodes once at
 * the size that fits the request. A refused or unreadable picture gives a null image.
 */
#include "asset_picture_provider.h"

#include <QImageReader>
#include <limits>

#include "tinted_icon_provider.h"

AssetPictureProvider::AssetPictureProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage AssetPictureProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString path = assetPath(id);
    const QByteArray format = id.section(u'.', -1).toLower().toLatin1();
    if (path.isEmpty() || (format != "png" && format != "jpg" && format != "jpeg"))
        return {};
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    const QSize full = reader.size();
    if (full.isEmpty())
        return {};
    // The size asked for in the picture's proportions; a side asked as 0 follows the other.
    if (requestedSize.width() > 0 || requestedSize.height() > 0) {
        constexpr int unbounded = std::numeric_limits<int>::max();
        // A 400x200 picture asked for at 100x0 is fitted into 100 by unbounded and decodes at
        // 100x50.
        const QSize target = full.scaled(requestedSize.width() > 0 ? requestedSize.width() : unbounded,
                                         requestedSize.height() > 0 ? requestedSize.height() : unbounded,
                                         Qt::KeepAspectRatio);
        if (target != full)
            reader.setScaledSize(target);
    }
    // Reports the size of the picture in the file, not that of the scaled image.
    if (size)
        *size = full;
    return reader.read();
}
