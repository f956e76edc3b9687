#pragma once
#include <QString>

// The program's debug log: plain lines without levels, to standard error and to a
// size-capped file "debug.log" in the application-data folder. Thread-safe.
// Never hand it a credential or the WireGuard configuration.
void debugLog(const QString &line);

namespace DebugLog {
// Where the log file is written; empty until the application name is known.
QString filePath();
// The cap of the log file; when it is reached the file moves to debug.log.1.
constexpr qint64 maxFileBytes = 1024 * 1024;
// Whether lines also go to standard error (the default). The command line keeps its
// terminal for its own output; its lines still reach the file.
void setEchoToStandardError(bool echo);
}  // namespace DebugLog
