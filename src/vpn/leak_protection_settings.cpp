#include "leak_protection_settings.h"

#include "base/debug_log.h"
#include "platform/tunnel_backend.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"

#include <QScopeGuard>

LeakProtectionSettings::LeakProtectionSettings(TunnelBackend *tunnel, QObject *parent)
    : QObject(parent)
    , m_tunnel(tunnel)
{
    // Followed once the stored choice is read, by the window and by a short run alike.
    if (m_tunnel)
        connect(m_tunnel, &TunnelBackend::firewallChanged, this, &LeakProtectionSettings::follow);
}

void LeakProtectionSettings::readStored()
{
    const auto *preferences = PreferenceStore::instance();
    m_allowLocalNetwork = preferences->readFlag(PrefKey::allowLocalNetwork, true);
    m_blockWithoutTunnel = preferences->readFlag(PrefKey::blockWithoutTunnel, false);
    m_loaded = true;
    emit changed();
}

void LeakProtectionSettings::load()
{
    readStored();
    if (!m_tunnel)
        return;
    connect(m_tunnel, &TunnelBackend::serviceAvailableChanged, this, [this](bool available) {
        if (available)
            tellService();
    });
    if (m_tunnel->serviceAvailable())
        tellService();
}

void LeakProtectionSettings::setAllowLocalNetwork(bool allow)
{
    if (allow == m_allowLocalNetwork)
        return;
    m_allowLocalNetwork = allow;
    store();
}

void LeakProtectionSettings::setBlockWithoutTunnel(bool block)
{
    if (block == m_blockWithoutTunnel)
        return;
    m_blockWithoutTunnel = block;
    store();
}

// Before load() a change is only announced, neither written nor sent.
void LeakProtectionSettings::store()
{
    remember();
    if (m_loaded)
        tellService();
}

void LeakProtectionSettings::remember()
{
    emit changed();
    if (!m_loaded)
        return;  // before the store is open there is no choice of the user's to keep
    auto *preferences = PreferenceStore::instance();
    preferences->writeFlag(PrefKey::allowLocalNetwork, m_allowLocalNetwork);
    preferences->writeFlag(PrefKey::blockWithoutTunnel, m_blockWithoutTunnel);
}

QCoro::Task<> LeakProtectionSettings::readService()
{
    if (!m_tunnel)
        co_return;
    try {
        // The status reply carries the switches; follow() takes them as it takes a change.
        auto asking = m_tunnel->status();
        co_await std::move(asking);
    } catch (const TunnelError &) {
        // The stored choice stands; the request that follows, if any, says why not.
    }
}

// Unlike tellService(), this lets a failure reach the caller. The choice is remembered before the
// service is asked, so it stays even when the request fails.
QCoro::Task<> LeakProtectionSettings::choose(bool allowLocalNetwork, bool blockWithoutTunnel)
{
    m_allowLocalNetwork = allowLocalNetwork;
    m_blockWithoutTunnel = blockWithoutTunnel;
    remember();
    if (!m_tunnel)
        co_return;
    auto asking = ask(allowLocalNetwork, blockWithoutTunnel);
    co_await std::move(asking);
}

QCoro::Task<> LeakProtectionSettings::ask(bool allowLocalNetwork, bool blockWithoutTunnel)
{
    const QPointer<LeakProtectionSettings> alive(this);
    // A counter and not a flag, because requests can overlap: with two waiting, the first answer
    // leaves 1 and follow() still holds back.
    ++m_telling;
    // Runs on a throw as well. A count left above zero would make follow() ignore every later
    // change by other programs. The pointer is checked because this object may be deleted while
    // the request waits.
    const auto answered = qScopeGuard([alive] {
        if (alive)
            --alive->m_telling;
    });
    auto telling = m_tunnel->setFirewall(allowLocalNetwork, blockWithoutTunnel);
    co_await std::move(telling);
}

void LeakProtectionSettings::follow(bool allowLocalNetwork, bool blockWithoutTunnel)
{
    // The service tells every client, this one too: while its own request waits for the
    // answer, the event is that request's echo (or is overridden by it).
    if (m_telling > 0 || !m_loaded)
        return;
    // The service reports what is already held here, so there is nothing to log or write.
    if (allowLocalNetwork == m_allowLocalNetwork && blockWithoutTunnel == m_blockWithoutTunnel)
        return;
    debugLog(QStringLiteral("firewall settings changed by another program: local network %1, blocking without VPN %2")
                 .arg(allowLocalNetwork ? QStringLiteral("allowed") : QStringLiteral("blocked"),
                      blockWithoutTunnel ? QStringLiteral("on") : QStringLiteral("off")));
    m_allowLocalNetwork = allowLocalNetwork;
    m_blockWithoutTunnel = blockWithoutTunnel;
    // Uses remember() and not store(): sending the values back would make the service tell every
    // client again, and two programs could keep answering each other.
    remember();
}

QCoro::Task<> LeakProtectionSettings::tellService()
{
    const QPointer<LeakProtectionSettings> alive(this);
    if (!m_tunnel)
        co_return;
    // The callers in this class start this task without awaiting it, so a failure has to be dealt
    // with here.
    try {
        auto telling = ask(m_allowLocalNetwork, m_blockWithoutTunnel);
        co_await std::move(telling);
        if (alive)
            debugLog(QStringLiteral("firewall settings: local network %1, blocking without VPN %2")
                         .arg(alive->m_allowLocalNetwork ? QStringLiteral("allowed") : QStringLiteral("blocked"),
                              alive->m_blockWithoutTunnel ? QStringLiteral("on") : QStringLiteral("off")));
    } catch (const std::exception &error) {
        // The service keeps its last settings; the next connection to it sends them again.
        debugLog(QStringLiteral("firewall settings not taken: ") + QString::fromUtf8(error.what()));
    }
}
