/*
 * Points a configuration at another server by rewriting its last line, whatever that line held.
 */
#include "endpoint_line.h"

#include <QStringList>

QString withEndpointOf(const QString &configuration, const QString &serverEntry)
{
    QStringList lines = configuration.split(u'\n');
    lines.last() = QStringLiteral("Endpoint = ") + serverEntry.section(u'#', 0, 0);
    return lines.join(u'\n');
}
