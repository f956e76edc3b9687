#pragma once
#include <QFile>
#include <QStringList>

#include "base/debug_log.h"

// The lines of the program's debug log file written so far.
inline QString debugLogText()
{
    QFile file(DebugLog::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
