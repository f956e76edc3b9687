// A .desktop file as the split-tunnel page reads it, from any installed package or the
// user's own folder. The input's first line is the program's locale, the rest the file.
// Shown means an application with a name; a name is one line without white space at its
// ends; a file over the limit is never an entry; unescaping never grows a value; reading is
// the same every time.
#include "desktop_entry.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QString locale = QString::fromUtf8(newline < 0 ? input : input.left(newline));
    const QByteArray text = newline < 0 ? QByteArray() : input.mid(newline + 1);

    for (const QString &key : DesktopEntry::localeKeys(locale))
        FUZZ_CHECK(!key.isEmpty() && !key.contains(u'.'));
    FUZZ_CHECK(DesktopEntry::unescape(locale).size() <= locale.size());
    if (!locale.contains(u'\\'))
        FUZZ_CHECK(DesktopEntry::unescape(locale) == locale);

    const std::optional<DesktopEntry> entry = DesktopEntry::parse(text, locale);
    if (text.size() > DesktopEntry::maxBytes)
        FUZZ_CHECK(!entry);
    if (!entry)
        return 0;
    FUZZ_CHECK(!entry->shown() || (entry->application && !entry->name.isEmpty()));
    FUZZ_CHECK(entry->name == entry->name.simplified());
    const std::optional<DesktopEntry> again = DesktopEntry::parse(text, locale);
    FUZZ_CHECK(again && again->name == entry->name && again->icon == entry->icon && again->shown() == entry->shown());
    return 0;
}
