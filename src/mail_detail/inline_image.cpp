#include "inline_image.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>

namespace InlineImage {
namespace {

// A picture in a mail is a few hundred kilobytes at most; these leave room and no more. The
// same limit holds for the PNG made of it, so that a body sanitised again stays the same.
constexpr qsizetype maxPictureBytes = 4 * 1024 * 1024;
constexpr int maxSide = 4096;  // at most 64 MiB of pixels

// The declared type and the one decoder allowed to read it.
const QHash<QString, QByteArray> &decoders()
{
    static const QHash<QString, QByteArray> byType{{QStringLiteral("image/png"), "png"},
                                                   {QStringLiteral("image/jpeg"), "jpeg"},
                                                   {QStringLiteral("image/jpg"), "jpeg"},
                                                   {QStringLiteral("image/gif"), "gif"}};
    return byType;
}

}  // namespace

std::optional<QString> safeDataUrl(const QString &src)
{
    QString compact;  // white space inside a data address means nothing
    for (const QChar c : src)
        if (!c.isSpace())
            compact += c;
    const qsizetype comma = compact.indexOf(u',');
    const QString header = compact.left(comma).toLower();
    static const QString prefix = QStringLiteral("data:");
    static const QString base64 = QStringLiteral(";base64");
    if (comma < 0 || !header.startsWith(prefix) || !header.endsWith(base64))
        return std::nullopt;
    const auto decoder = decoders().constFind(header.mid(prefix.size(), header.size() - prefix.size() - base64.size()));
    if (decoder == decoders().constEnd() || compact.size() - comma - 1 > (maxPictureBytes / 3 + 1) * 4)
        return std::nullopt;
    auto picture = QByteArray::fromBase64Encoding(compact.mid(comma + 1).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!picture || picture.decoded.isEmpty() || picture.decoded.size() > maxPictureBytes)
        return std::nullopt;

    QBuffer input(&picture.decoded);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input, *decoder);
    reader.setAutoDetectImageFormat(false);  // only the declared type's decoder
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide)
        return std::nullopt;
    QImage image;
    // Checked again: a GIF's frame is drawn onto its screen, whose size may be another.
    if (!reader.read(&image) || image.isNull() || image.width() > maxSide || image.height() > maxSide)
        return std::nullopt;

    // One pixel format, whatever was decoded: the PNG of a PNG made here is the same PNG.
    image.convertTo(QImage::Format_ARGB32);
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    if (!image.save(&output, "PNG") || png.size() > maxPictureBytes)
        return std::nullopt;
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

}  // namespace InlineImage
