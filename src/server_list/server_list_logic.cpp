#include "server_list_logic.h"

#include "app_services.h"
#include "base/startup_trace.h"
#include "controller_registry.h"
#include "home_logic.h"
#include "messages.h"
#include "own_servers.h"
#include "page_stack.h"
#include "server_entry.h"
#include "snackbar_util.h"
#include "storage/preference_store.h"
#include "stored_choice.h"
#include "verification_channel.h"
#include "vpn_connection.h"
#include <QCoroFuture>

ServerListLogic::ServerListLogic(QObject *parent)
    : Controller(parent)
    , m_probeLibrary(VerifyChannel::probeLibraryName)
{
}

void ServerListLogic::onReady()
{
    if (OwnServers *servers = own())
        connect(servers, &OwnServers::changed, this, &ServerListLogic::ownServersChanged);
    emit ownServersChanged();
    showStoredOrProbe();
}

QCoro::Task<> ServerListLogic::showStoredOrProbe()
{
    // Opened at start (a page asked for on the command line, a quick tap) the store may
    // still be opening: read before it is open, the stored list would look missing and
    // a probe of every server would run for nothing.
    auto *store = PreferenceStore::instance();
    if (!store->isOpen()) {
        const QPointer<ServerListLogic> self(this);
        QCoro::Task<> opening = store->open();
        co_await std::move(opening);
        if (!self)
            co_return;
    }
    setUpServerList();
}

VpnConnection *ServerListLogic::vpn() const
{
    AppServices *services = AppServices::current();
    return services ? services->vpn() : nullptr;
}

OwnServers *ServerListLogic::own() const
{
    VpnConnection *connection = vpn();
    return connection ? connection->ownServers() : nullptr;
}

QVariantList ServerListLogic::ownServers() const
{
    QVariantList list;
    if (OwnServers *servers = own()) {
        for (const OwnServer &server : servers->servers())
            list << QVariantMap{{QStringLiteral("entry"), ServerEntry::own(server.id).text()},
                                {QStringLiteral("name"), server.name}};
    }
    return list;
}

void ServerListLogic::importConfiguration(const QUrl &file)
{
    if (auto *homeLogic = home())
        homeLogic->importOwnServer(file);
}

void ServerListLogic::renameOwnServer(const QString &entry, const QString &name)
{
    if (OwnServers *servers = own())
        servers->rename(ServerEntry(entry).ownId(), name);
}

void ServerListLogic::removeOwnServer(const QString &entry)
{
    OwnServers *servers = own();
    if (!servers || !ServerEntry(entry).isOwn())
        return;
    vpn()->forgetServer(entry);  // the chosen one is given up, its tunnel stopped
    servers->remove(ServerEntry(entry).ownId());
}

HomeLogic *ServerListLogic::home() const
{
    return ControllerRegistry::instance()->find<HomeLogic>();
}

void ServerListLogic::setUpServerList()
{
    const QStringList stored = StoredChoice::rankedEntries();
    if (!stored.isEmpty()) {
        m_entries = stored;
        emit entriesChanged();
        StartupTrace::mark("server list shown");
        return;
    }
    test();
}

QCoro::Task<> ServerListLogic::test()
{
    QPointer<ServerListLogic> self(this);
    // A wrong count makes the list set-up probe again; the chain is cut after a few tries.
    if (m_attempts >= maxProbeAttempts) {
        m_attempts = 0;
        showSuccess(translated(QStringLiteral("probe_incomplete")));
        co_return;
    }
    ++m_attempts;
    openDialog();

    auto call = VerifyChannel::testip(m_probeLibrary);
    const VerifyChannel::NativeCall result = co_await std::move(call);
    if (!self)
        co_return;  // the page was left meanwhile
    if (result.ok) {
        const QStringList lines = ServerEntries::probeLines(result.text);
        if (lines.size() == ServerEntries::listSize)
            m_attempts = 0;
        if (VpnConnection *connection = vpn())
            connection->storeServerList(lines);
        // Probes again (with a dialog of its own) when the count is wrong.
        setUpServerList();
    } else {
        // Nothing is stored: the list stays as it was.
        m_attempts = 0;
        showSuccess(translated(QStringLiteral("probe_failed")));
    }
    closeDialog();
}

void ServerListLogic::refresh()
{
    // As the user's disconnect: the tunnel is not wanted any more, so nothing brings it back.
    if (VpnConnection *connection = vpn())
        connection->disconnectByUser();
    test();
}

QCoro::Task<> ServerListLogic::choose(QString entry)
{
    QPointer<ServerListLogic> self(this);
    if (VpnConnection *connection = vpn()) {
        auto choosing = connection->choose(entry);
        co_await std::move(choosing);
    }
    // Leave the page, unless it was left while the choice was being stored.
    if (self)
        PageStack::instance()->back();
}

void ServerListLogic::openDialog()
{
    if (m_openDialogs++ == 0)
        emit probingChanged();
}

void ServerListLogic::closeDialog()
{
    if (--m_openDialogs == 0)
        emit probingChanged();
}
