/*
 * Renders the SVG on a transparent image, then replaces its colours with the one asked for.
 * assetPath() resolves the names.
 */
#include "tinted_icon_provider.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QUrlQuery>

QString assetPath(const QString &name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u".."))
        return {};
    return QStringLiteral(":/Velmora/assets/") + name;
}

TintedIconProvider::TintedIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage TintedIconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString file = id.section(u'?', 0, 0);
    // Full decoding turns "%23ff0000" into "#ff0000"; a colour that cannot be read becomes black
    // below.
    const QColor colour(QUrlQuery(id.section(u'?', 1)).queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded));
    const QString path = assetPath(file);
    if (path.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const QSize target = requestedSize.isValid() ? requestedSize : renderer.defaultSize();
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // SourceIn weighs the fill by the alpha already drawn: a half-covered pixel gets the colour at
    // half opacity, an empty one stays transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour.isValid() ? colour : QColor(Qt::black));
    painter.end();
    if (size)
        *size = target;
    return image;
}
