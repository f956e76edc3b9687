#pragma once

#include <QString>
#include <QStringList>

struct CommandResult {
    bool ok = false;
    QString output;  // stdout
    QString error;   // what went wrong, for the log and for error replies
};

// Runs a program directly (never through a shell) with an argument list whose values were
// validated by the caller. Used for `ip` and `resolvectl`; they never see key material.
CommandResult runCommand(const QString &program, const QStringList &arguments);
// The same, with `input` written to the program's standard input (e.g. an `nft -f -` ruleset).
CommandResult runCommandWithInput(const QString &program, const QStringList &arguments, const QByteArray &input);

// True when `program` can be found on PATH.
bool commandExists(const QString &program);
