/*
 * Adds one configuration file to the user's own servers and answers with a CommandReply. One entry
 * point works on a server list handed to it; the other makes its own list, checks the keystore and
 * then goes through the first, so both answer alike.
 */
#include "import_command.h"

#include "english_text.h"
#include "own_servers.h"
#include "server_entries.h"
#include "storage/preference_store.h"

namespace {
CommandReply replyFor(const OwnServers::Imported &imported)
{
    // The error key and detail are read only when no server came back.
    if (!imported.server)
        return {CommandExit::failed, inEnglish(imported.errorKey, imported.errorDetail), {}};
    const QJsonObject server{{QStringLiteral("entry"), ServerEntry::own(imported.server->id).text()},
                             {QStringLiteral("name"), imported.server->name}};
    return {CommandExit::ok,
            inEnglish(QStringLiteral("own_server_added"), imported.server->name),
            {{QStringLiteral("server"), server}}};
}
}  // namespace

QCoro::Task<CommandReply> ImportCommand::run(OwnServers *servers, QStringList arguments)
{
    if (arguments.size() != 1)
        co_return CommandReply{CommandExit::usage, QStringLiteral("--import takes the one file to add"), {}};
    auto opening = PreferenceStore::instance()->open();  // shares the window's opening
    co_await std::move(opening);
    co_return replyFor(servers->importFile(arguments.first()));
}

QCoro::Task<CommandReply> ImportCommand::runHere(QStringList arguments)
{
    PreferenceStore *store = PreferenceStore::instance();
    auto opening = store->open();
    co_await std::move(opening);
    // Checked before the import, so without a keystore nothing is added.
    if (!store->credentialsPersist())
        co_return CommandReply{CommandExit::failed,
                               QStringLiteral("not added: the configuration holds a private key, and no keystore "
                                              "(Secret Service) answers to keep it sealed"),
                               {}};
    // Lives in the coroutine's frame, so the pointer stays valid while the import is awaited.
    OwnServers servers(store);
    auto importing = run(&servers, arguments);
    const CommandReply reply = co_await std::move(importing);
    // Writes may still be pending here, so they are finished before the reply is returned.
    store->waitForWrites();
    co_return reply;
}
