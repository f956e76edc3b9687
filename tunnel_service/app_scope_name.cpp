#include "app_scope_name.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
constexpr qsizetype maxUnitName = 255;  // systemd's own limit on a unit's name

// systemd's escaping, undone: "\xNN" is the byte NN; a backslash in any other form, or a
// character no escaped name holds, is refused.
std::optional<QString> unescaped(const QString &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\') {
            if (c.unicode() > 0x7e || c.unicode() < 0x21)
                return std::nullopt;
            bytes += char(c.unicode());
            continue;
        }
        if (i + 3 >= text.size() || text.at(i + 1) != u'x')
            return std::nullopt;
        bool ok = false;
        const uint value = text.mid(i + 2, 2).toUInt(&ok, 16);
        // A byte an escaped name would not have needed escaping for ("\x41") is no trick of
        // ours to undo, but neither is it harmful: only what the id check below takes counts.
        if (!ok || value < 0x21 || value > 0x7e)
            return std::nullopt;
        bytes += char(value);
        i += 3;
    }
    return QString::fromLatin1(bytes);
}

bool isRandom(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9]{1,64}$"));
    return shape.match(text).hasMatch();
}

bool isLauncher(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_.:-]{1,64}$"));
    return shape.match(text).hasMatch();
}
}  // namespace

bool AppScopeName::isAppId(const QString &text)
{
    // Desktop file ids: letters, digits, "_", "-" and the dots of a reverse-DNS name.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,199}$"));
    return shape.match(text).hasMatch();
}

std::optional<AppScopeName> AppScopeName::parse(const QString &unitName)
{
    if (unitName.size() > maxUnitName)
        return std::nullopt;
    QString stem = unitName;
    QString random;
    bool scope = false;
    if (stem.endsWith(QLatin1String(".scope"))) {
        scope = true;
        stem.chop(6);
    } else if (stem.endsWith(QLatin1String(".service"))) {
        stem.chop(8);
        if (const qsizetype at = stem.indexOf(u'@'); at >= 0) {
            random = stem.mid(at + 1);
            stem.truncate(at);
            if (!isRandom(random))
                return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    QStringList parts = stem.split(u'-');
    if (parts.size() < 2 || parts.takeFirst() != QLatin1String("app"))
        return std::nullopt;
    if (scope) {
        // The random suffix is the last unescaped dash's.
        if (parts.size() < 2 || !isRandom(parts.takeLast()))
            return std::nullopt;
    }
    if (parts.isEmpty() || parts.size() > 2)
        return std::nullopt;
    AppScopeName name;
    const std::optional<QString> id = unescaped(parts.takeLast());
    if (!id || !isAppId(*id))
        return std::nullopt;
    name.appId = *id;
    if (!parts.isEmpty()) {
        const std::optional<QString> launcher = unescaped(parts.first());
        if (!launcher || !isLauncher(*launcher))
            return std::nullopt;
        name.launcher = *launcher;
    }
    return name;
}
