/*
 * Turns parameter lists into form-encoded bytes and back. encodeParams runs names and values
 * through encode; decodeParams splits first and decodes afterwards, so an encoded separator stays
 * inside its value.
 */
#include "http/form_encoding.h"

namespace FormEncoding {
namespace {
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

QString decode(QByteArray encoded)
{
    // Done before the percent decoding, so that %2B still comes out as a plus sign: "a+b%2Bc"
    // becomes "a b+c".
    encoded.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
}
}  // namespace

QByteArray encode(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray encoded;
    encoded.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            // Unsigned, because a negative char would give a negative index into hex; byte 0xC3
            // becomes %C3.
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0f];
        }
    }
    return encoded;
}

QByteArray encodeParams(const HttpParams &params)
{
    QByteArray encoded;
    for (const auto &[name, value] : params) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += encode(name) + '=' + encode(value);
    }
    return encoded;
}

HttpParams decodeParams(const QByteArray &encoded)
{
    HttpParams params;
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" separates: "a=b=c" gives "a" the value "b=c", and "a" alone gets a
        // null string.
        const qsizetype equals = pair.indexOf('=');
        params.append({decode(pair.left(equals < 0 ? pair.size() : equals)),
                       equals < 0 ? QString() : decode(pair.mid(equals + 1))});
    }
    return params;
}

}  // namespace FormEncoding
