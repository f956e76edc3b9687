/*
 * Serves bundled pictures to QML, decoded at the size the item asks for and optionally flattened
 * onto a colour. A request first reads the full picture's size, works out the target from it, then
 * decodes the narrowest file that still covers the target width and blends last. Nothing is kept
 * between requests, and a refused name or unreadable picture gives a null image.
 */
#include "asset_picture_provider.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QUrlQuery>
#include <limits>

#include "tinted_icon_provider.h"

namespace {

// The size asked for in the picture's proportions; a side asked as 0 follows the other.
QSize fittedSize(const QSize &full, const QSize &requested)
{
    if (requested.width() <= 0 && requested.height() <= 0)
        return full;
    // The unbounded side never decides the scale: a 1440x900 picture asked for as 360x0 becomes
    // 360x225.
    constexpr int unbounded = std::numeric_limits<int>::max();
    return full.scaled(requested.width() > 0 ? requested.width() : unbounded,
                       requested.height() > 0 ? requested.height() : unbounded, Qt::KeepAspectRatio);
}

// The file to decode for a picture shown width pixels wide: its smallest shipped copy at
// least that wide, else the picture itself.
QString smallestCopyFor(const QString &name, int width)
{
    const QString path = assetPath(name);
    if (width <= 0)
        return path;
    const QString stem = name.section(u'.', 0, -2);
    const QString format = name.section(u'.', -1);
    const QRegularExpression copyName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(stem) + QStringLiteral("\\.(\\d+)w\\.") + QRegularExpression::escape(format)));
    QString best = path;
    int bestWidth = std::numeric_limits<int>::max();
    // The wildcard only narrows the listing; the anchored pattern below decides, so a file without
    // a numeric width counts as 0 and is never chosen.
    const QStringList files = QDir(path.section(u'/', 0, -2)).entryList({stem + QStringLiteral(".*w.") + format});
    for (const QString &file : files) {
        const QRegularExpressionMatch match = copyName.match(file);
        const int copyWidth = match.hasMatch() ? match.captured(1).toInt() : 0;
        // With copies of 360 and 720, a width of 300 picks 360 and 500 picks 720, while 800 leaves
        // the full picture.
        if (copyWidth >= width && copyWidth < bestWidth) {
            best = assetPath(file);
            bestWidth = copyWidth;
        }
    }
    return best;
}

}  // namespace

AssetPictureProvider::AssetPictureProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage AssetPictureProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString name = id.section(u'?', 0, 0);
    const QUrlQuery options(id.section(u'?', 1));
    const QString path = assetPath(name);
    const QByteArray format = name.section(u'.', -1).toLower().toLatin1();
    if (path.isEmpty() || (format != "png" && format != "jpg" && format != "jpeg"))
        return {};
    QImageReader fullReader(path, format);
    fullReader.setAutoDetectImageFormat(false);
    const QSize full = fullReader.size();
    if (full.isEmpty())
        return {};
    const QSize target = fittedSize(full, requestedSize);
    QImageReader reader(smallestCopyFor(name, target.width()), format);
    reader.setAutoDetectImageFormat(false);
    if (reader.size() != target)
        reader.setScaledSize(target);
    // The full picture's size is reported even when a smaller copy was decoded.
    if (size)
        *size = full;
    QImage picture = reader.read();

    // Full decoding turns "%23" back into "#". Without a valid colour the opacity is ignored.
    const QColor under(options.queryItemValue(QStringLiteral("over"), QUrl::FullyDecoded));
    if (!under.isValid() || picture.isNull())
        return picture;
    bool opacityGiven = false;
    const double opacity = options.queryItemValue(QStringLiteral("opacity")).toDouble(&opacityGiven);
    QImage composed(picture.size(), QImage::Format_RGB32);
    composed.fill(under);
    QPainter painter(&composed);
    // A missing or unreadable opacity counts as 1, and 1.7 is clamped to 1.
    painter.setOpacity(opacityGiven ? std::clamp(opacity, 0.0, 1.0) : 1.0);
    painter.drawImage(0, 0, picture);
    painter.end();
    return composed;
}
