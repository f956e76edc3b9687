#include "desktop_entry.h"

#include <QList>

namespace {
const QByteArray mainGroup = QByteArrayLiteral("[Desktop Entry]");

bool isTrue(QStringView value)
{
    return value == u"true";
}

// A key's name and the locale in its brackets ("Name[de]" gives "Name" and "de"); the
// key's characters are A-Za-z0-9- as the format allows, anything else is no key.
bool splitKey(QStringView key, QStringView &name, QStringView &locale)
{
    const qsizetype open = key.indexOf(u'[');
    name = open < 0 ? key : key.left(open);
    locale = {};
    if (open >= 0) {
        if (!key.endsWith(u']') || key.size() - open < 3)
            return false;
        locale = key.mid(open + 1, key.size() - open - 2);
    }
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-')
            return false;
    return true;
}
}  // namespace

QStringList DesktopEntry::localeKeys(const QString &localeName)
{
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding is never part of a key.
    QString rest = localeName;
    QString modifier;
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
        // An encoding written after the modifier ("de_DE@euro.UTF-8") is no part of it either.
        if (const qsizetype dot = modifier.indexOf(u'.'); dot >= 0)
            modifier.truncate(dot);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    QString country;
    if (const qsizetype underscore = rest.indexOf(u'_'); underscore >= 0) {
        country = rest.mid(underscore + 1);
        rest.truncate(underscore);
    }
    const QString &lang = rest;
    QStringList keys;
    if (lang.isEmpty())
        return keys;
    if (!country.isEmpty() && !modifier.isEmpty())
        keys << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        keys << lang + u'_' + country;
    if (!modifier.isEmpty())
        keys << lang + u'@' + modifier;
    keys << lang;
    return keys;
}

QString DesktopEntry::unescape(QStringView value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case 's':
            text += u' ';
            break;
        case 'n':
            text += u'\n';
            break;
        case 't':
            text += u'\t';
            break;
        case 'r':
            text += u'\r';
            break;
        case '\\':
            text += u'\\';
            break;
        default:  // not an escape of the format: kept as written
            text += u'\\';
            text += value[i];
        }
    }
    return text;
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &text, const QString &localeName)
{
    if (text.size() > maxBytes)
        return std::nullopt;
    const QStringList wanted = localeKeys(localeName);
    // The best locale's name seen so far: its index in `wanted`, wanted.size() for the
    // plain key.
    qsizetype nameRank = -1;
    DesktopEntry entry;
    bool inMain = false;
    bool seenGroup = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        QByteArray line = rawLine;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > maxLineBytes)
            continue;  // no value of ours is that long; the rest of the file still counts
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            // Only the first group is the entry; a file whose first group is another is none.
            if (!seenGroup && trimmed != mainGroup)
                return std::nullopt;
            inMain = !seenGroup;
            seenGroup = true;
            if (!inMain)
                break;  // later groups (actions) are not read
            continue;
        }
        if (!inMain)
            continue;  // a key before any group: not a valid entry's line, skipped
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;  // a bad line is skipped, as desktops do
        const QString key = QString::fromUtf8(line.left(equals)).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        QStringView name;
        QStringView locale;
        if (!splitKey(key, name, locale))
            continue;
        if (name == u"Name") {
            const qsizetype rank = locale.isEmpty() ? wanted.size() : wanted.indexOf(locale.toString());
            // The first line of a key counts; a better locale replaces a worse one.
            if (rank >= 0 && (nameRank < 0 || rank < nameRank)) {
                entry.name = unescape(value).simplified();
                nameRank = rank;
            }
        } else if (!locale.isEmpty()) {
            continue;  // a translated icon or flag is not ours to pick
        } else if (name == u"Type") {
            entry.application = value == u"Application";
        } else if (name == u"Icon") {
            entry.icon = unescape(value);
        } else if (name == u"NoDisplay") {
            entry.noDisplay = isTrue(value);
        } else if (name == u"Hidden") {
            entry.hidden = isTrue(value);
        }
    }
    if (!seenGroup)
        return std::nullopt;
    return entry;
}
