#pragma once
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "controller.h"

// The notifications page's controller: the operators' notices that the remote
// configuration stored, read once when the page is ready.
class NotifyLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList notifications READ notifications NOTIFY notificationsChanged)

public:
    explicit NotifyLogic(QObject *parent = nullptr);

    QStringList notifications() const { return m_notifications; }

    // One row per line: split at every line feed, empty rows kept (a final line feed
    // gives a last, empty row). An empty text gives no rows.
    static QStringList rowsOf(const QString &text);

signals:
    void notificationsChanged();

protected:
    void onReady() override;

private:
    QStringList m_notifications;
};
