/*
 * Builds provider entries from probe lines and reads the place number, label and colour back out
 * of an entry's text.
 */
#include "server_entries.h"

ServerEntry ServerEntry::provider(const QString &probeLine, int place)
{
    return ServerEntry(probeLine + u'#' + QString::number(place));
}

std::optional<int> ServerEntry::number() const
{
    bool ok = false;
    // Without a "#" lastIndexOf gives -1 and the whole text is parsed, so the contains check below
    // is what refuses a bare "42".
    const int value = m_text.mid(m_text.lastIndexOf(u'#') + 1).toInt(&ok);
    if (!ok || !m_text.contains(u'#'))
        return std::nullopt;
    return value;
}

QString ServerEntry::label() const
{
    QString tail = m_text.mid(m_text.lastIndexOf(u'.') + 1);
    return u'#' + tail.replace(u':', u'#');
}

QColor ServerEntry::signalColour() const
{
    const auto n = number();
    return n && *n <= ServerEntries::premiumCount ? ServerEntries::premiumSignal : ServerEntries::freeSignal;
}

namespace ServerEntries {

QStringList probeLines(const QString &text)
{
    // Only the end is trimmed: blank lines further up keep their place, and empty text gives one
    // empty line.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.first(end).split(u'\n');
}

QStringList tagged(const QStringList &lines)
{
    QStringList entries;
    for (qsizetype i = 0; i < lines.size(); ++i)
        entries << ServerEntry::provider(lines.at(i), int(i + 1)).text();
    return entries;
}

}  // namespace ServerEntries
