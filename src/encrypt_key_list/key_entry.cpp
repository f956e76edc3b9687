/*
 * Turns a key entry into one line of JSON text and back. Writing escapes both members by hand
 * between fixed pieces of text; reading leaves the unescaping to Qt's JSON parser.
 */
#include "key_entry.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Takes the hex digits from the highest down: 0x001f gives 0, 0, 1 and f at shifts 12, 8, 4 and 0.
void appendHex4(QString &out, char16_t unit)
{
    static constexpr char digits[] = "0123456789abcdef";
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(digits[(unit >> shift) & 0xf]);
}

// A JSON string literal, quotes included.
QString jsonString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        switch (unit) {
        case u'"':
            out += u"\\\"";
            continue;
        case u'\\':
            out += u"\\\\";
            continue;
        case u'\b':
            out += u"\\b";
            continue;
        case u'\f':
            out += u"\\f";
            continue;
        case u'\n':
            out += u"\\n";
            continue;
        case u'\r':
            out += u"\\r";
            continue;
        case u'\t':
            out += u"\\t";
            continue;
        default:
            break;
        }
        // A whole pair is tested before a lone surrogate, and ++i steps over its low half, which
        // the next round would otherwise escape as a lone one.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.at(i);  // a character outside the BMP, written as it is
            out += text.at(++i);
        } else if (unit < 0x20 || QChar::isSurrogate(unit)) {
            appendHex4(out, unit);  // a control character; a lone surrogate has no UTF-8 form
        } else {
            out += QChar(unit);
        }
    }
    out += u'"';
    return out;
}

}  // namespace

QString KeyEntry::toText() const
{
    return QStringLiteral("{\"remark\":") + jsonString(remark) + QStringLiteral(",\"key\":") + jsonString(key) + u'}';
}

KeyEntry KeyEntry::fromText(const QString &text)
{
    // Text that does not parse gives an empty object, and a missing or non-string member reads as
    // an empty string, so the caller sees no error.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    return {object.value(QLatin1String("remark")).toString(), object.value(QLatin1String("key")).toString()};
}
