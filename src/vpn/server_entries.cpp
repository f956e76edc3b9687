#include "server_entries.h"

namespace ServerEntries {

QStringList probeLines(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.first(end).split(u'\n');
}

QStringList tagged(const QStringList &lines)
{
    QStringList entries;
    for (qsizetype i = 0; i < lines.size(); ++i)
        entries << lines.at(i) + u'#' + QString::number(i + 1);
    return entries;
}

QString label(const QString &entry)
{
    QString tail = entry.mid(entry.lastIndexOf(u'.') + 1);
    return u'#' + tail.replace(u':', u'#');
}

std::optional<int> number(const QString &entry)
{
    bool ok = false;
    const int value = entry.mid(entry.lastIndexOf(u'#') + 1).toInt(&ok);
    if (!ok || !entry.contains(u'#'))
        return std::nullopt;
    return value;
}

QColor signalFor(const QString &entry)
{
    const auto n = number(entry);
    return n && *n <= premiumCount ? premiumSignal : freeSignal;
}

}  // namespace ServerEntries
