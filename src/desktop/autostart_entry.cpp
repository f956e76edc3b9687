#include "autostart_entry.h"

AutostartEntry::AutostartEntry(QObject *parent)
    : QObject(parent)
    , m_record(StartAtLogin::create())
    , m_enabled(m_record->isEnabled())
{
}

AutostartEntry::~AutostartEntry() = default;

void AutostartEntry::setEnabled(bool enabled)
{
    m_record->setEnabled(enabled);
    // What the system now says counts, also when the change failed.
    const bool active = m_record->isEnabled();
    if (active == m_enabled)
        return;
    m_enabled = active;
    emit enabledChanged();
}
