#pragma once
#include <QFuture>
#include <QString>
#include <QStringList>

// The stored side of the user's choice of server: the chosen entry ("currentNode"), the
// provider's probed list ("serverList") and the provider configuration's endpoint line,
// which follows the chosen entry. Anyone may read them; only VpnConnection writes them,
// so that the stored choice and the configuration never disagree.
namespace StoredChoice {
QString chosenEntry();
// The probe's ten lines tagged as entries ("host:port#n"); empty unless exactly ten are stored.
QStringList rankedEntries();

// Writers, for VpnConnection alone.
// Stores the entry as the chosen one and points the endpoint line at it (an own server
// brings its own configuration: the provider's stays as it is).
QFuture<bool> storeChosen(const QString &entry);
void pointEndpointAt(const QString &entry);
QFuture<bool> storeProbed(const QStringList &lines);
}  // namespace StoredChoice
