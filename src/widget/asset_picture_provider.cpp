#include "asset_picture_provider.h"

#include <QImageReader>

AssetPictureProvider::AssetPictureProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage AssetPictureProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Only plain file names of the bundled assets: no path may leave the folder.
    if (id.isEmpty() || id.contains(u'/') || id.contains(u".."))
        return {};
    const QByteArray format = id.section(u'.', -1).toLower().toLatin1();
    if (format != "png" && format != "jpg" && format != "jpeg")
        return {};
    QImageReader reader(QStringLiteral(":/Velmora/assets/") + id, format);
    reader.setAutoDetectImageFormat(false);
    const QSize full = reader.size();
    if (full.isEmpty())
        return {};
    // The size asked for, with a side left 0 following the picture's proportions.
    QSize target = full;
    if (requestedSize.width() > 0 && requestedSize.height() > 0)
        target = full.scaled(requestedSize, Qt::KeepAspectRatio);
    else if (requestedSize.width() > 0)
        target = QSize(requestedSize.width(), qMax(1, full.height() * requestedSize.width() / full.width()));
    else if (requestedSize.height() > 0)
        target = QSize(qMax(1, full.width() * requestedSize.height() / full.height()), requestedSize.height());
    if (target != full)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (size)
        *size = full;
    return image;
}
