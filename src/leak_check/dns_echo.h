#pragma once
#include <QCoroTask>
#include <QString>

// The DNS half of the leak check: resolves a fresh random name under the operator's
// leak-check zone, whose server answers with the address of the resolver that asked it.
// Through the system's resolver (the tunnel's, while it is up) unless `resolver` names
// one to ask directly (the stand-in stack does).
namespace DnsEcho {
struct Answer {
    QString resolver;  // the asking resolver's address; empty on failure
    QString problem;   // why there is none
};
// A name of 16 random hex digits under `zone`; never the same twice, so no cache answers it.
QString freshName(const QString &zone);
QCoro::Task<Answer> ask(QString zone, QString resolver);
}  // namespace DnsEcho
