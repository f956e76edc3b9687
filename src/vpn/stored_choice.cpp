/*
 * Keeps the chosen entry and the probed list in the preference store, and rewrites the stored
 * configuration's endpoint when a provider entry is chosen.
 */
#include "stored_choice.h"

#include "endpoint_line.h"
#include "own_servers.h"
#include "server_entries.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"

namespace StoredChoice {

QString chosenEntry()
{
    return PreferenceStore::instance()->readText(PrefKey::currentNode);
}

QStringList rankedEntries()
{
    const QStringList lines = PreferenceStore::instance()->readList(PrefKey::serverList);
    return lines.size() == ServerEntries::listSize ? ServerEntries::tagged(lines) : QStringList();
}

QFuture<bool> storeChosen(const QString &entry)
{
    // The returned future stands for the entry's write only, not for the configuration's write
    // that follows.
    QFuture<bool> stored = PreferenceStore::instance()->writeText(PrefKey::currentNode, entry);
    pointEndpointAt(entry);
    return stored;
}

void pointEndpointAt(const QString &entry)
{
    // Clearing the choice comes here with an empty entry, and the configuration then keeps its
    // last endpoint.
    if (entry.isEmpty() || ServerEntry(entry).isOwn())
        return;
    auto *store = PreferenceStore::instance();
    store->writeText(PrefKey::configKey, withEndpointOf(store->readText(PrefKey::configKey), entry));
}

QFuture<bool> storeProbed(const QStringList &lines)
{
    return PreferenceStore::instance()->writeList(PrefKey::serverList, lines);
}

}  // namespace StoredChoice
