#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// One .desktop file's "[Desktop Entry]" group, read without touching the disk (so the
// fuzzer can feed it anything). Only what the split-tunnel page shows is kept: the name in
// the program's language, the icon, and whether a menu would list the entry at all.
//
// Limits, on purpose: files over maxBytes and lines over maxLineBytes are not read;
// OnlyShowIn/NotShowIn and TryExec are not looked at (an app hidden from one desktop can
// still be chosen); list values and the "[Desktop Action …]" groups are ignored.
struct DesktopEntry {
    static constexpr qsizetype maxBytes = 64 * 1024;
    static constexpr qsizetype maxLineBytes = 4096;

    QString name;              // Name, in the best locale given (empty only when the file has none)
    QString icon;              // Icon: a theme name or an absolute path; empty when none
    bool application = false;  // Type=Application
    bool noDisplay = false;    // NoDisplay=true: not for menus
    bool hidden = false;       // Hidden=true: deleted, it also hides the same id further down

    // Whether the page lists it.
    bool shown() const { return application && !noDisplay && !hidden && !name.isEmpty(); }

    // The group read from `text`; nothing when it is no desktop entry (no "[Desktop Entry]"
    // group first, too large). `localeName` is the program's locale ("de_DE", "sr_RS@latin"):
    // Name[lang_COUNTRY@MODIFIER], Name[lang_COUNTRY], Name[lang@MODIFIER], Name[lang] and
    // Name are tried in that order, as the freedesktop.org entry format says.
    static std::optional<DesktopEntry> parse(const QByteArray &text, const QString &localeName);

    // The keys a locale name matches, best first ("de_DE.UTF-8" gives "de_DE", "de").
    static QStringList localeKeys(const QString &localeName);
    // A string value with the format's escapes (\s \n \t \r \\) undone.
    static QString unescape(QStringView value);
};
