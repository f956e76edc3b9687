#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One sub-command of velmora-standins: each stand-in service brings its own.
struct StandinCommand {
    QString name;
    QString usage;  // its options, for the usage text
    std::function<int(const QHash<QString, QString> &options)> run;
    QStringList requiredOptions;  // "--name value" options it needs, without the dashes
};

// Runs the command named first in arguments (the program's arguments without its own
// name) with its options; prints the usage of every command and returns 2 when the name
// is unknown or an option is missing.
int runStandinCommand(const QList<StandinCommand> &commands, const QStringList &arguments);
