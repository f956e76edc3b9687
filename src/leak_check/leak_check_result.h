#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What one leak check found, and how it is told: to the user in plain words (catalogue keys
// with their detail, English on the command line), to scripts as JSON, to support in the
// diagnostics report. Three questions, each answered on its own:
//   the tunnel service's probes: did anything the service sent as an ordinary program
//   leave outside the tunnel;
//   the IP-location service: is the address it sees the server's (or the tunnel's), not
//   one of this machine's own;
//   the operator's leak-check zone, when the profile names one: is the resolver that asked
//   its server the tunnel's resolver.
struct LeakCheckResult {
    enum class Answer {
        notAsked,  // not part of this check (no zone in the profile, say)
        failed,    // could not be asked; `problem` says why
        clean,     // through the tunnel
        leak,      // outside the tunnel
        unsure,    // an answer that is neither clearly (an exit address of another range)
    };
    struct Probe {
        QString name;
        int outside = 0;
    };
    struct Sentence {
        QString key;     // a catalogue key
        QString detail;  // its "%1"
    };

    QDateTime made;
    bool connected = false;  // false: nothing was checked, the tunnel was not up

    Answer probes = Answer::notAsked;
    QList<Probe> probeCounts;
    int outside = 0;
    QString probesProblem;

    Answer address = Answer::notAsked;
    QString seenAddress;    // what the IP-location service saw
    QString serverAddress;  // the server's endpoint host
    QString addressProblem;

    Answer dns = Answer::notAsked;
    QString zone;
    QString resolverSeen;         // the resolver that asked the zone's server
    QStringList tunnelResolvers;  // the tunnel's DNS servers from its configuration
    QString dnsProblem;

    // Leak when any answer is a leak; clean when the probes and the address are clean and
    // the DNS question is clean or not asked; unsure otherwise.
    Answer overall() const;
    // The words the user reads: the verdict first, then each finding, then what to do.
    QList<Sentence> sentences() const;
    QJsonObject toJson() const;
    // The report's and the command line's text, in English.
    QString text() const;

    static QString answerName(Answer answer);
};
