/*
 * Holds the split tunnel mode and app list in memory and passes each accepted change on to the
 * preference store and the tunnel service. Reading the store sets m_loaded; until then a change
 * stays in memory, neither written nor sent. The caught count runs the other way, from the
 * service's report into m_caught.
 */
#include "split_tunnel_settings.h"

#include "base/debug_log.h"
#include "platform/tunnel_backend.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"

#include <algorithm>
#include <utility>

namespace {
bool isMode(const QString &mode)
{
    return mode == SplitTunnelSettings::off || mode == SplitTunnelSettings::exclude
        || mode == SplitTunnelSettings::only;
}
}  // namespace

SplitTunnelSettings::SplitTunnelSettings(TunnelBackend *tunnel, QObject *parent)
    : QObject(parent)
    , m_tunnel(tunnel)
{
    if (m_tunnel)
        connect(m_tunnel, &TunnelBackend::splitTunnelReported, this, [this](const QString &, int caught) {
            // m_caught already has the new count when the signal goes out, and a repeated count
            // raises no signal.
            if (std::exchange(m_caught, caught) != caught)
                emit caughtChanged();
        });
}

bool SplitTunnelSettings::isAppId(const QString &id)
{
    if (id.isEmpty() || id.size() > 255 || id.startsWith(u'-'))
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        // isLetterOrNumber also accepts letters of other scripts, so the ASCII bound is needed to
        // refuse an "é".
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'.' || c == u'-' || c == u'_';
    });
}

void SplitTunnelSettings::readStored()
{
    const auto *preferences = PreferenceStore::instance();
    const QString mode = preferences->readText(PrefKey::splitTunnelMode);
    m_mode = isMode(mode) ? mode : off;
    m_apps.clear();
    // Stored ids pass the same checks as ticked ones; refused ids and duplicates do not count
    // towards maxApps.
    for (const QString &id : preferences->readList(PrefKey::splitTunnelApps))
        if (isAppId(id) && !m_apps.contains(id) && m_apps.size() < maxApps)
            m_apps << id;
    m_apps.sort();
    // Set before changed() goes out, so a handler that changes the choice already has it written
    // and sent.
    m_loaded = true;
    emit changed();
}

void SplitTunnelSettings::load()
{
    readStored();
    if (!m_tunnel)
        return;
    connect(m_tunnel, &TunnelBackend::serviceAvailableChanged, this, [this](bool available) {
        if (available)
            tellService();
    });
    // A service that was there before the connect above may raise no signal, so it is told here.
    if (m_tunnel->serviceAvailable())
        tellService();
}

void SplitTunnelSettings::setMode(const QString &mode)
{
    if (mode == m_mode || !isMode(mode))
        return;
    m_mode = mode;
    store();
}

void SplitTunnelSettings::setChosen(const QString &id, bool chosen)
{
    // The limit applies only to adding: with 512 apps chosen, one can still be removed.
    if (!isAppId(id) || chosen == m_apps.contains(id) || (chosen && m_apps.size() >= maxApps))
        return;
    if (chosen) {
        m_apps << id;
        m_apps.sort();
    } else {
        m_apps.removeAll(id);
    }
    store();
}

void SplitTunnelSettings::store()
{
    emit changed();
    if (!m_loaded)
        return;  // before the store is open there is no choice of the user's to keep
    auto *preferences = PreferenceStore::instance();
    preferences->writeText(PrefKey::splitTunnelMode, m_mode);
    preferences->writeList(PrefKey::splitTunnelApps, m_apps);
    tellService();
}

QCoro::Task<> SplitTunnelSettings::askCaught()
{
    if (!m_tunnel)
        co_return;
    try {
        // The reply's splitTunnel reaches m_caught through splitTunnelReported.
        auto asking = m_tunnel->status();
        co_await std::move(asking);
    } catch (const TunnelError &) {
        // Nothing known: the count stays as it was.
    }
}

QCoro::Task<> SplitTunnelSettings::tellService()
{
    if (!m_tunnel || !m_loaded)
        co_return;
    // Copied before the wait, so the code after it reads no member and the log names what was
    // sent, even if the user changes the choice meanwhile.
    const QString mode = m_mode;
    const QStringList apps = m_apps;
    try {
        auto telling = m_tunnel->setSplitTunnel(mode, apps);
        co_await std::move(telling);
        debugLog(QStringLiteral("split tunnel: %1, %2 apps").arg(mode).arg(apps.size()));
    } catch (const std::exception &error) {
        // The service keeps its last choice; the next connection or connect sends it again.
        debugLog(QStringLiteral("split tunnel not taken: ") + QString::fromUtf8(error.what()));
    }
}
