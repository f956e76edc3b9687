/*
 * Turns an entry into the text pages show, asking the VPN connection for own servers' names.
 */
#include "server_entry.h"

#include "app_services.h"
#include "own_servers.h"
#include "vpn_connection.h"

ServerEntryFormat::ServerEntryFormat(QObject *parent)
    : QObject(parent)
{
}

ServerEntryFormat *ServerEntryFormat::create(QQmlEngine *, QJSEngine *)
{
    return new ServerEntryFormat(nullptr);
}

QString ServerEntryFormat::label(const QString &entry) const
{
    AppServices *services = AppServices::current();
    // With no services alive, even an own entry gets its plain label.
    if (ServerEntry(entry).isOwn() && services)
        return services->vpn()->labelFor(entry);
    return ServerEntry(entry).label();
}
