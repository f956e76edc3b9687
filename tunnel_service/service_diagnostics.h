#pragma once

#include <QJsonObject>
#include <QString>

class ResolvConf;

// What the service tells support about itself, for the "diagnostics" request: the stage
// and figures it was given, its firewall table with the counters, the routes on its
// devices and the policy rules, the DNS it applied, and its recent log. Only reads; every
// text is capped so that the reply stays one modest line. Secrets are never in it: the
// service logs no keys, and the program redacts addresses and the like before writing.
namespace ServiceDiagnostics {
// What the system's tools tell (nft, ip, resolvectl): the runs block, so this is for a
// CommandWorker.
struct ToolOutput {
    QString firewall;
    QString routes;
    QString rules;
    QString resolved;  // resolvectl's, where systemd-resolved runs
};
ToolOutput runTools(const QString &devicePrefix);
// The whole answer, on the event loop.
QJsonObject collect(const QJsonObject &status, const ResolvConf &resolvConf, const ToolOutput &tools);
constexpr qsizetype textLimit = 128 * 1024;
}  // namespace ServiceDiagnostics
