/*
 * Finds the command that the first argument names, parses its options and runs it, handing back
 * its result as the exit status. A failure before that point prints the usage to stderr and gives
 * 2.
 */
#include "standin_command.h"

#include <QCommandLineParser>
#include <cstdio>

namespace {

int usage(const QList<StandinCommand> &commands)
{
    QString text;
    // Later lines start with six blanks, the width of "usage:", so the commands line up.
    for (const StandinCommand &command : commands)
        text += QStringLiteral("%1 velmora-standins %2 %3\n")
                    .arg(text.isEmpty() ? QStringLiteral("usage:") : QStringLiteral("      "), command.name,
                         command.usage);
    std::fputs(qPrintable(text), stderr);
    return 2;
}

}  // namespace

int runStandinCommand(const QList<StandinCommand> &commands, const QStringList &arguments)
{
    const QString name = arguments.value(0);
    for (const StandinCommand &command : commands) {
        if (command.name != name)
            continue;
        QCommandLineParser parser;
        // Options outside this list are unknown to the parser, so parse() fails on them.
        for (const QString &option : command.requiredOptions)
            parser.addOption({option, option, QStringLiteral("value")});
        // The parser takes the first argument for the program's name: here, the command's.
        if (!parser.parse(arguments)) {
            std::fprintf(stderr, "velmora-standins %s: %s\n", qPrintable(name), qPrintable(parser.errorText()));
            return usage(commands);
        }
        QHash<QString, QString> options;
        for (const QString &option : command.requiredOptions) {
            if (!parser.isSet(option))
                return usage(commands);
            // By the time run() is called, each required option has an entry, though its value may
            // be empty.
            options.insert(option, parser.value(option));
        }
        return command.run(options);
    }
    return usage(commands);
}
