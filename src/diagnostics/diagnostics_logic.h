#pragma once
#include <QCoroTask>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "controller.h"
#include "diagnostics_report.h"

// The diagnostics page's controller: gathers the report once the page is on screen, shows
// what will be written, and writes it where the user chooses.
class DiagnosticsLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    // Everything the archive will hold, already redacted; empty while it is gathered.
    Q_PROPERTY(QString preview READ preview NOTIFY reportChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY reportChanged)
    // Where the save dialog starts: the suggested name in the user's documents folder.
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile NOTIFY reportChanged)

public:
    explicit DiagnosticsLogic(QObject *parent = nullptr);

    QString preview() const { return m_report ? m_report->preview() : QString(); }
    bool isReady() const { return m_report.has_value(); }
    QUrl suggestedFile() const;

    // Writes the archive to `file`; a notice says where, or why not.
    Q_INVOKABLE void save(const QUrl &file);

signals:
    void reportChanged();

protected:
    void onReady() override;

private:
    QCoro::Task<> gather();

    std::optional<DiagnosticsReport> m_report;
};
