/*
 * Translates between stages and wire codes through one table searched in both directions, so a new
 * stage needs a row here, or its code comes out as an empty string.
 */
#include "tunnel_stage.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TunnelStage, const char *>, 11> wireCodes = {{
    {TunnelStage::connected, "connected"},
    {TunnelStage::connecting, "connecting"},
    {TunnelStage::disconnecting, "disconnecting"},
    {TunnelStage::disconnected, "disconnected"},
    {TunnelStage::waitingConnection, "wait_connection"},
    {TunnelStage::authenticating, "authenticating"},
    {TunnelStage::reconnect, "reconnect"},
    {TunnelStage::noConnection, "no_connection"},
    {TunnelStage::preparing, "prepare"},
    {TunnelStage::denied, "denied"},
    {TunnelStage::exiting, "exiting"},
}};

}  // namespace

QString tunnelStageCode(TunnelStage stage)
{
    for (const auto &[value, code] : wireCodes)
        if (value == stage)
            return QString::fromLatin1(code);
    return {};
}

TunnelStage tunnelStageFromCode(QStringView code)
{
    // Must come before the search, since the table also holds "denied" for sending. The two
    // directions therefore differ for this stage: it goes out as "denied" and is read back as
    // disconnected.
    if (code == u"denied")
        return TunnelStage::disconnected;
    for (const auto &[value, text] : wireCodes)
        if (code == QLatin1String(text))
            return value;
    return TunnelStage::noConnection;
}
