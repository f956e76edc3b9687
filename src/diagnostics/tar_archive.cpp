#include "tar_archive.h"

namespace {
constexpr int blockSize = 512;

// A header field: the octal number, zero-padded, in `width` bytes with the final NUL.
void putOctal(QByteArray &header, int offset, int width, qint64 value)
{
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    header.replace(offset, width - 1, digits);
}

QByteArray headerFor(const TarArchive::File &file, qint64 modified)
{
    QByteArray header(blockSize, '\0');
    header.replace(0, qMin<qsizetype>(100, file.name.toUtf8().size()), file.name.toUtf8().left(100));
    putOctal(header, 100, 8, 0600);  // mode
    putOctal(header, 108, 8, 0);     // uid
    putOctal(header, 116, 8, 0);     // gid
    putOctal(header, 124, 12, file.content.size());
    putOctal(header, 136, 12, modified);
    header[156] = '0';  // a regular file
    header.replace(257, 6, QByteArray("ustar\0", 6));
    header.replace(263, 2, "00");
    // The checksum is taken with its own field as spaces, then written as six digits, NUL, space.
    header.replace(148, 8, QByteArray(8, ' '));
    int sum = 0;
    for (const char byte : std::as_const(header))
        sum += static_cast<unsigned char>(byte);
    header.replace(148, 8, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    return header;
}
}  // namespace

QByteArray TarArchive::make(const QList<File> &files, const QDateTime &modified)
{
    QByteArray archive;
    for (const File &file : files) {
        archive += headerFor(file, modified.toSecsSinceEpoch());
        archive += file.content;
        archive += QByteArray((blockSize - file.content.size() % blockSize) % blockSize, '\0');
    }
    return archive + QByteArray(2 * blockSize, '\0');  // the end: two empty blocks
}
