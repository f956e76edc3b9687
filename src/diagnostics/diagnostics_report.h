#pragma once
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include "tar_archive.h"

class TunnelBackend;

// A report for support, made on request: the program's log, its version and provider
// profile, the settings in effect, the tunnel service's own view (stage, firewall table with
// counters, routes, rules, DNS, its recent log) and the facts of this system that matter for
// a tunnel, and the last leak check. Every file is redacted as it is made, so what the page shows is exactly what is
// written, and nothing secret or personal is in either.
class DiagnosticsReport
{
public:
    // Gathers it now: reads the log and the store (opening it first) and asks the service
    // through `backend` (what it cannot answer is said in the report).
    static QCoro::Task<DiagnosticsReport> gather(TunnelBackend *backend);

    QList<TarArchive::File> files() const { return m_files; }
    // Every file under its name, as the page shows it before saving.
    QString preview() const;
    // "velmora-diagnostics-20261217-1030.tar"
    QString suggestedFileName() const;
    // Writes the archive (owner-only); an error text, or empty once it is on disk.
    QString writeTo(const QString &path) const;

private:
    QList<TarArchive::File> m_files;
    QDateTime m_made;
};
