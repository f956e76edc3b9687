#pragma once

#include <QString>
#include <QStringList>

// The service's log is read by administrators and parsed by journald line by line, and
// some of what it logs comes from clients (a server address, a failure text). Every
// control character is written escaped, so a value can never start a forged line or
// move the terminal's cursor: "\n" becomes the two characters \ and n, others \xNN.
QString escapedForLog(const QString &text);

// Writes every message of the process (qInfo, qWarning, …) escaped, one line each, to
// standard error.
void installLogOutput();

// The most recent lines written (escaped, oldest first), for the diagnostics request.
QStringList recentLogLines();
constexpr int recentLogLimit = 200;
