/*
 * Turns the stored notices text into rows when the page becomes ready, and signals a change only
 * if there are rows.
 */
#include "notify_logic.h"

#include "storage/preference_keys.h"
#include "storage/preference_store.h"

NotifyLogic::NotifyLogic(QObject *parent)
    : Controller(parent)
{
}

QStringList NotifyLogic::rowsOf(const QString &text)
{
    // Splitting an empty text would give one empty row.
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

void NotifyLogic::onReady()
{
    const QStringList rows = rowsOf(PreferenceStore::instance()->readText(PrefKey::notificationKey));
    if (rows.isEmpty())
        return;
    m_notifications += rows;
    emit notificationsChanged();
}
