#pragma once
#include <QString>

#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "vpn_connection.h"

// The chosen server as an earlier run left it: in the store, and taken by the connection as
// it takes it at start-up. The configuration's endpoint line is left as the test wrote it.
inline void setStoredChoice(VpnConnection *vpn, const QString &entry)
{
    PreferenceStore::instance()->writeText(PrefKey::currentNode, entry);
    vpn->restoreChosenServer();
}
