/*
 * Holds two switches in memory and writes both to the preference store whenever one changes, once
 * load() has run.
 */
#include "connection_settings.h"

#include "storage/preference_keys.h"
#include "storage/preference_store.h"

ConnectionSettings::ConnectionSettings(QObject *parent)
    : QObject(parent)
{
}

void ConnectionSettings::load()
{
    const auto *preferences = PreferenceStore::instance();
    m_switchServersWhenLost = preferences->readFlag(PrefKey::switchServersWhenLost, true);
    m_desktopNotifications = preferences->readFlag(PrefKey::desktopNotifications, true);
    // Set before the signal, so a change made by a listener in response is already stored.
    m_loaded = true;
    emit changed();
}

void ConnectionSettings::setSwitchServersWhenLost(bool allowed)
{
    // Setting the same value again neither signals nor writes.
    if (allowed == m_switchServersWhenLost)
        return;
    m_switchServersWhenLost = allowed;
    store();
}

void ConnectionSettings::setDesktopNotifications(bool shown)
{
    if (shown == m_desktopNotifications)
        return;
    m_desktopNotifications = shown;
    store();
}

void ConnectionSettings::store()
{
    // Announced even before load(), so the page follows the switch; load() later replaces such an
    // early value.
    emit changed();
    if (!m_loaded)
        return;  // before the store is open there is no choice of the user's to keep
    auto *preferences = PreferenceStore::instance();
    preferences->writeFlag(PrefKey::switchServersWhenLost, m_switchServersWhenLost);
    preferences->writeFlag(PrefKey::desktopNotifications, m_desktopNotifications);
}
