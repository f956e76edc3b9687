/*
 * Gathers a diagnostics report in the background when the page becomes ready and holds it in
 * m_report, on which the preview, the suggested file and saving all depend. Until it is there,
 * suggestedFile() gives an empty URL and save() does nothing. Saving writes the report already
 * held, so the file matches the preview.
 */
#include "diagnostics_logic.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include "app_services.h"
#include "base/debug_log.h"
#include "messages.h"
#include "snackbar_util.h"
#include "vpn_connection.h"

DiagnosticsLogic::DiagnosticsLogic(QObject *parent)
    : Controller(parent)
{
}

void DiagnosticsLogic::onReady()
{
    gather();
}

QCoro::Task<> DiagnosticsLogic::gather()
{
    AppServices *services = AppServices::current();
    if (!services)
        co_return;
    // The page can be destroyed while the coroutine is suspended, and no member may be touched
    // after the co_await until this pointer has been checked.
    const QPointer<DiagnosticsLogic> alive(this);
    auto gathering = DiagnosticsReport::gather(services->vpn()->backend());
    DiagnosticsReport report = co_await std::move(gathering);
    if (!alive)
        co_return;  // the page was left meanwhile
    m_report = std::move(report);
    emit reportChanged();
}

QUrl DiagnosticsLogic::suggestedFile() const
{
    if (!m_report)
        return {};
    // The documents folder where there is one (not every home has it), else the home folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation can name a folder that does not exist, or be empty; isDir() is false in
    // both cases.
    const QString folder = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    return QUrl::fromLocalFile(QDir(folder).filePath(m_report->suggestedFileName()));
}

void DiagnosticsLogic::save(const QUrl &file)
{
    if (!m_report)
        return;
    const QString path = file.toLocalFile();
    // toLocalFile() is empty for a URL that is not a file URL. From here on an empty error text
    // means success, the convention of writeTo().
    const QString error = path.isEmpty() ? QStringLiteral("not a local file") : m_report->writeTo(path);
    if (error.isEmpty()) {
        debugLog(QStringLiteral("diagnostics written to ") + path);
        showSuccess(translated(QStringLiteral("diagnostics_saved"), path));
    } else {
        debugLog(QStringLiteral("diagnostics not written to %1: %2").arg(path, error));
        showSuccess(translated(QStringLiteral("diagnostics_not_saved"), error));
    }
}
